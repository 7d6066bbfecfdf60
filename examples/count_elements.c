/* count_elements: how many elements of an XML file match each name pattern.
 *
 *     count_elements FILE PATTERN...
 *
 * A pattern is a tag name in which "?" stands for any one character. Every
 * start tag and every empty-element tag opens an element, so both count; end
 * tags do not. The XML declaration arrives as a start tag named "?xml", so
 * the pattern "????" counts it too. */
#include <stdio.h>

#include "xmlmin.h"

enum { kMaxPatterns = 16 };

/* The callback gets nothing but the record, so what it works with lives here. */
static const char *patterns[kMaxPatterns];
static long counts[kMaxPatterns];
static int patternCount;

static int32_t countElement(XMLmin *record) {
    for (int i = 0; i < patternCount; ++i) {
        /* XML_isTag gives the item's kind when the name matches, else 0. Bit
         * XML_START is set for start and empty-element tags alike. */
        if ((XML_isTag(record, patterns[i]) & XML_START) != 0) ++counts[i];
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 3 || argc - 2 > kMaxPatterns) {
        fprintf(stderr, "usage: count_elements FILE PATTERN... (at most %d patterns)\n",
                kMaxPatterns);
        return 2;
    }
    for (int i = 2; i < argc; ++i) patterns[patternCount++] = argv[i];

    FILE *file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 1;
    }
    /* 4096 bytes hold any tag of up to 4095 characters; the stack needs one
     * entry per document streamed at a time. */
    XMLmin *record = new_XMLmin(4096, 1);
    if (record == NULL) {
        fclose(file);
        fputs("count_elements: out of memory\n", stderr);
        return 1;
    }
    record->callback = countElement;
    XML_stream(record, file); /* the file is only lent to the reader */
    nul_XMLmin(record);
    fclose(file);

    for (int i = 0; i < patternCount; ++i) printf("%s: %ld\n", patterns[i], counts[i]);
    return 0;
}
