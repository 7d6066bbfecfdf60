/* The profile job on libxml2's SAX2 interface, fed through its push parser
 * in blocks: element handlers only, no tree.
 *
 *     libxml2_profiles FILE */
#include <libxml/parser.h>

#include "profile_job.h"

enum { kBlockSize = 1 << 16 };

static int parseFailed = 0;
static const char *inputName = "";

static int isName(const xmlChar *text, const char *name) {
    return strcmp((const char *)text, name) == 0;
}

/* SAX2 hands attributes over as five pointers each: local name, prefix,
 * namespace, value start and value end. The values are not terminated. */
static JobValue findAttribute(int count, const xmlChar **attributes, const char *name) {
    for (int i = 0; i < count; ++i, attributes += 5) {
        if (attributes[1] == NULL && isName(attributes[0], name)) {
            JobValue value = {(const char *)attributes[3], (size_t)(attributes[4] - attributes[3])};
            return value;
        }
    }
    return jobAbsent();
}

static void onStart(void *data, const xmlChar *element, const xmlChar *prefix, const xmlChar *uri,
                    int namespaceCount, const xmlChar **namespaces, int count, int defaulted,
                    const xmlChar **attributes) {
    (void)data, (void)uri, (void)namespaceCount, (void)namespaces, (void)defaulted;
    if (prefix != NULL) return;
    if (isName(element, "user"))
        jobOpenUser(findAttribute(count, attributes, "name"));
    else if (isName(element, "param"))
        jobParam(findAttribute(count, attributes, "name"),
                 findAttribute(count, attributes, "value"));
}

/* An empty-element tag arrives as a start and an end, in that order. */
static void onEnd(void *data, const xmlChar *element, const xmlChar *prefix, const xmlChar *uri) {
    (void)data, (void)uri;
    if (prefix == NULL && isName(element, "user")) jobCloseUser();
}

static void onError(void *data, xmlErrorPtr error) {
    (void)data;
    parseFailed = 1;
    fprintf(stderr, "libxml2_profiles: %s:%d: %s", inputName, error->line, error->message);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: libxml2_profiles FILE\n");
        return 2;
    }
    LIBXML_TEST_VERSION
    inputName = argv[1];
    FILE *input = fopen(argv[1], "rb");
    if (input == NULL) {
        fprintf(stderr, "libxml2_profiles: cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    xmlSAXHandler sax;
    memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.serror = onError;

    static char block[kBlockSize];
    /* The first bytes tell the parser the encoding. */
    size_t got = fread(block, 1, 4, input);
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, NULL, block, (int)got, argv[1]);
    if (parser == NULL) {
        fprintf(stderr, "libxml2_profiles: out of memory\n");
        return 1;
    }
    xmlCtxtUseOptions(parser, XML_PARSE_NONET);

    int status = 0;
    while (status == 0 && !parseFailed) {
        got = fread(block, 1, kBlockSize, input);
        if (ferror(input)) {
            fprintf(stderr, "libxml2_profiles: cannot read %s: %s\n", argv[1], strerror(errno));
            status = 1;
            break;
        }
        int last = got < kBlockSize;
        xmlParseChunk(parser, block, (int)got, last);
        if (last) break;
    }
    if (!parser->wellFormed) parseFailed = 1;
    xmlFreeParserCtxt(parser);
    xmlCleanupParser();
    fclose(input);
    int finished = jobFinish("libxml2_profiles");
    if (status == 0 && parseFailed) status = 1;
    return status != 0 ? status : finished;
}
