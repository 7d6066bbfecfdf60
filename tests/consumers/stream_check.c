/* What every consumer project builds: stream a document through the installed
 * (or vendored) reader and check what arrives. Exit status 0 when everything
 * matches, 1 otherwise. */
#include <stdio.h>
#include <string.h>

#include "xmlmin.h"

static struct {
    int items;
    int ids;
    double prices;
    int sizes;
    char text[32];
} seen;

static int32_t onItem(XMLmin *record) {
    int32_t kind = XML_isTag(record, "item");
    if ((kind & XML_START) != 0) {
        ++seen.items;
        seen.ids += XML_getInt(record, "id", 0);
        seen.prices += XML_getDouble(record, "price", 0.0);
        seen.sizes += XML_getArrayLength(record, "sizes");
    } else if (kind == XML_TEXT) {
        snprintf(seen.text, sizeof seen.text, "%s", record->buf);
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: consumer FILE\n", stderr);
        return 2;
    }
    FILE *file = fopen(argv[1], "r");
    if (file == NULL) {
        perror(argv[1]);
        return 1;
    }
    XMLmin *record = new_XMLmin(1024, 8);
    if (record == NULL) {
        fclose(file);
        return 1;
    }
    record->callback = onItem;
    XML_stream(record, file);
    nul_XMLmin(record);
    fclose(file);

    printf("items=%d ids=%d prices=%g sizes=%d text=%s\n", seen.items, seen.ids, seen.prices,
           seen.sizes, seen.text);
    /* 7 + 0x10, 2.5 + -1e1 (exact in binary), and the entity left as it is. */
    int ok = seen.items == 2 && seen.ids == 23 && seen.prices == -7.5 && seen.sizes == 3 &&
             strcmp(seen.text, "First &amp; best") == 0;
    return ok ? 0 : 1;
}
