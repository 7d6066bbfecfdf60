/* The profile job on expat's SAX interface: start and end element handlers,
 * the input fed in blocks straight into the parser's own buffer.
 *
 *     expat_profiles FILE */
#include <expat.h>

#include "profile_job.h"

enum { kBlockSize = 1 << 16 };

/* The value of an attribute in expat's list of name and value pairs. */
static JobValue findAttribute(const XML_Char **attributes, const char *name) {
    for (; attributes[0] != NULL; attributes += 2)
        if (strcmp(attributes[0], name) == 0) return jobTerminated(attributes[1]);
    return jobAbsent();
}

static void XMLCALL onStart(void *data, const XML_Char *element, const XML_Char **attributes) {
    (void)data;
    if (strcmp(element, "user") == 0)
        jobOpenUser(findAttribute(attributes, "name"));
    else if (strcmp(element, "param") == 0)
        jobParam(findAttribute(attributes, "name"), findAttribute(attributes, "value"));
}

/* An empty-element tag arrives as a start and an end, in that order. */
static void XMLCALL onEnd(void *data, const XML_Char *element) {
    (void)data;
    if (strcmp(element, "user") == 0) jobCloseUser();
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: expat_profiles FILE\n");
        return 2;
    }
    FILE *input = fopen(argv[1], "rb");
    if (input == NULL) {
        fprintf(stderr, "expat_profiles: cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    XML_Parser parser = XML_ParserCreate(NULL);
    if (parser == NULL) {
        fprintf(stderr, "expat_profiles: out of memory\n");
        return 1;
    }
    XML_SetElementHandler(parser, onStart, onEnd);

    int status = 0;
    for (;;) {
        void *block = XML_GetBuffer(parser, kBlockSize);
        if (block == NULL) {
            fprintf(stderr, "expat_profiles: out of memory\n");
            status = 1;
            break;
        }
        size_t got = fread(block, 1, kBlockSize, input);
        if (ferror(input)) {
            fprintf(stderr, "expat_profiles: cannot read %s: %s\n", argv[1], strerror(errno));
            status = 1;
            break;
        }
        int last = got < kBlockSize;
        if (XML_ParseBuffer(parser, (int)got, last) == XML_STATUS_ERROR) {
            fprintf(stderr, "expat_profiles: %s:%lu: %s\n", argv[1],
                    (unsigned long)XML_GetCurrentLineNumber(parser),
                    XML_ErrorString(XML_GetErrorCode(parser)));
            status = 1;
            break;
        }
        if (last) break;
    }
    XML_ParserFree(parser);
    fclose(input);
    int finished = jobFinish("expat_profiles");
    return status != 0 ? status : finished;
}
