/* nested_stream: follows include tags by streaming the named file from inside
 * the callback, through the same record.
 *
 *     nested_stream FILE
 *
 * Prints every part with the number of documents being streamed at the time.
 * An <include href="NAME"/> tag streams NAME (relative to the current
 * directory) right there; when that returns, the outer document goes on after
 * the include tag. */
#include <stdio.h>

#include "xmlmin.h"

enum { kBufSize = 1024, kNameSize = 256 };

/* Each XML_stream saves the stream it interrupts on the record's stack, so
 * the stack size caps how deep includes go: with 3 entries three documents
 * can be open at once, and XML_stream refuses an include inside the third
 * (it returns at once and reads nothing). That also ends a file that
 * includes itself. */
enum { kStackSize = 3 };

static int32_t onItem(XMLmin *record) {
    char name[kNameSize];
    if (XML_isTag(record, "part") == XML_EMPTY) {
        if (XML_getString(record, "name", name) == 0) name[0] = '\0';
        printf("%*spart %s\n", 2 * (int)record->depth, "", name);
    } else if (XML_isTag(record, "include") == XML_EMPTY) {
        int32_t span = XML_attribute(record, "href");
        int32_t length = (int32_t)((uint32_t)span & 0xFFFFu);
        /* buf is overwritten by the nested document, so the name is copied
         * out first. */
        if (span == 0 || length >= kNameSize) return 0;
        XML_getString(record, "href", name);
        if (record->depth >= record->stackSize) {
            printf("%*sinclude %s: too deep, skipped\n", 2 * (int)record->depth, "", name);
            return 0;
        }
        FILE *inner = fopen(name, "rb");
        if (inner == NULL) {
            perror(name);
            return 0;
        }
        printf("%*sinclude %s\n", 2 * (int)record->depth, "", name);
        XML_stream(record, inner);
        /* The record reads the outer document again; the nested stream is ours
         * to close. */
        fclose(inner);
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: nested_stream FILE\n", stderr);
        return 2;
    }
    FILE *file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 1;
    }
    XMLmin *record = new_XMLmin(kBufSize, kStackSize);
    if (record == NULL) {
        fclose(file);
        fputs("nested_stream: out of memory\n", stderr);
        return 1;
    }
    record->callback = onItem;
    XML_stream(record, file);
    printf("done, depth %d\n", (int)record->depth);
    nul_XMLmin(record);
    fclose(file);
    return 0;
}
