/* typed_attributes: reads attributes as strings, integers, reals and arrays.
 *
 *     typed_attributes FILE
 *
 * Prints one line for the station tag and one for each sensor tag of FILE. */
#include <stdio.h>

#include "xmlmin.h"

enum { kBufSize = 1024, kMaxValues = 8 };

/* A value is never longer than the tag that holds it, so a destination of the
 * record's buffer size always fits XML_getString. */
static char text[kBufSize];

static void printStation(XMLmin *record) {
    if (XML_getString(record, "name", text) == 0) text[0] = '\0';
    /* Integers are decimal, or hexadecimal after an "x". */
    int32_t id = XML_getInt(record, "id", -1);
    double height = XML_getDouble(record, "height", 0.0);
    printf("station \"%s\" id=%d height=%g\n", text, (int)id, height);
}

static void printSensor(XMLmin *record) {
    /* The attribute span locates a value inside buf without copying it: the
     * value starts at the high half and is as long as the low half. It is
     * valid only while this tag is the current item. */
    int32_t span = XML_attribute(record, "kind");
    int start = (int16_t)((uint32_t)span >> 16);
    int length = (int)((uint32_t)span & 0xFFFFu);
    printf("sensor %.*s:", length, record->buf + start);

    /* The default comes back only when the attribute is absent. */
    printf(" gain=%g", (double)XML_getFloat(record, "gain", 1.0f));
    printf(" offset=%d", (int)XML_getInt(record, "offset", 0));

    int32_t samples[kMaxValues];
    int32_t stored = XML_getIntArray(record, "samples", samples, kMaxValues);
    printf(" samples=[");
    for (int32_t i = 0; i < stored; ++i) printf(i == 0 ? "%d" : " %d", (int)samples[i]);
    printf("]");

    /* Only as many values as fit are stored; the length tells how many
     * there were. */
    float weights[kMaxValues];
    int32_t total = XML_getArrayLength(record, "weights");
    stored = XML_getFloatArray(record, "weights", weights, kMaxValues);
    printf(" weights=[");
    for (int32_t i = 0; i < stored; ++i) printf(i == 0 ? "%g" : " %g", (double)weights[i]);
    printf("]");
    if (total > stored) printf(" (%d of %d)", (int)stored, (int)total);
    printf("\n");
}

static int32_t onItem(XMLmin *record) {
    /* Attributes are read while their tag is current: at a start or an
     * empty-element tag, whose kinds both have the XML_START bit. */
    if ((XML_isTag(record, "station") & XML_START) != 0) printStation(record);
    if ((XML_isTag(record, "sensor") & XML_START) != 0) printSensor(record);
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: typed_attributes FILE\n", stderr);
        return 2;
    }
    FILE *file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 1;
    }
    XMLmin *record = new_XMLmin(kBufSize, 1);
    if (record == NULL) {
        fclose(file);
        fputs("typed_attributes: out of memory\n", stderr);
        return 1;
    }
    record->callback = onItem;
    XML_stream(record, file);
    nul_XMLmin(record);
    fclose(file);
    return 0;
}
