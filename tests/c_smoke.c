/* The public header as a C11 program sees it: it compiles as C, links with the
 * C driver against the static library (so the reader needs no C++ run time),
 * and every declared function behaves as its comment says. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#if !defined(_WIN32)
#include <fcntl.h>
#endif

#include "xmlmin.h"

static int failures = 0;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* A document as a stream: a temporary file holding it, read from its start.
 * Every C library has tmpfile, and it opens in binary mode, so the reader
 * gets the bytes as written on Windows too. */
static FILE *openText(const char *text) {
    FILE *file = tmpfile();
    if (file == NULL) return NULL;
    const size_t length = strlen(text);
    if (fwrite(text, 1, length, file) != length || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return NULL;
    }
    return file;
}

/* True once the stream of path, which had descriptor fd, has been closed. */
static int isClosed(const char *path, int fd) {
#if defined(_WIN32)
    /* Windows removes no file that a stream still holds open. */
    (void)fd;
    return remove(path) == 0;
#else
    errno = 0;
    const int closed = fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    remove(path);
    return closed;
#endif
}

/* ---- What the callback saw: one file-static recorder. ---- */

enum { kMaxItems = 16 };

struct Item {
    int32_t kind;
    char tag[64];
    char text[64];
    int32_t depth;
};

static struct {
    struct Item items[kMaxItems];
    int count;
    int32_t shelfMatches[4]; /* XML_isTag during the shelf start tag */
    int32_t bookDuringText;  /* XML_isTag(record, "book") during its text */
    /* Attribute results, taken during the shelf start tag. */
    int32_t nameSpan;
    int32_t nameStart;
    int32_t missingSpan;
    int32_t stringLength;
    char string[64];
    int32_t absentLength;
    char untouched[8];
    int32_t id, idDefault;
    double gain, gainDefault;
    float ratio;
    int32_t sizesLength, sizesStored, sizesCut;
    int32_t sizes[8], sizesTwo[4];
    int32_t weightsStored;
    float weights[4];
} seen;

static void recordItem(XMLmin *record) {
    if (seen.count >= kMaxItems) return;
    struct Item *item = &seen.items[seen.count++];
    item->kind = record->kind;
    item->depth = record->depth;
    snprintf(item->tag, sizeof item->tag, "%s", record->tag);
    snprintf(item->text, sizeof item->text, "%s", record->buf);
}

static void readShelfAttributes(XMLmin *record) {
    seen.shelfMatches[0] = XML_isTag(record, "shelf");
    seen.shelfMatches[1] = XML_isTag(record, "sh?lf");
    seen.shelfMatches[2] = XML_isTag(record, "shel");
    seen.shelfMatches[3] = XML_isTag(record, "shelf?");

    seen.nameSpan = XML_attribute(record, "name");
    const char *wing = strstr(record->buf, "north wing");
    seen.nameStart = wing != NULL ? (int32_t)(wing - record->buf) : -1;
    seen.missingSpan = XML_attribute(record, "missing");

    seen.stringLength = XML_getString(record, "name", seen.string);
    memcpy(seen.untouched, "keep", 5);
    seen.absentLength = XML_getString(record, "missing", seen.untouched);

    seen.id = XML_getInt(record, "id", -1);
    seen.idDefault = XML_getInt(record, "missing", -7);
    seen.gain = XML_getDouble(record, "gain", 0.0);
    seen.gainDefault = XML_getDouble(record, "missing", 2.5);
    seen.ratio = XML_getFloat(record, "ratio", 9.0f);

    for (int i = 0; i < 8; ++i) seen.sizes[i] = -100;
    for (int i = 0; i < 4; ++i) seen.sizesTwo[i] = -100;
    seen.sizesLength = XML_getArrayLength(record, "sizes");
    seen.sizesStored = XML_getIntArray(record, "sizes", seen.sizes, 8);
    seen.sizesCut = XML_getIntArray(record, "sizes", seen.sizesTwo, 2);
    seen.weightsStored = XML_getFloatArray(record, "weights", seen.weights, 4);
}

static int32_t onItem(XMLmin *record) {
    recordItem(record);
    if (record->kind == XML_START && strcmp(record->tag, "shelf") == 0) readShelfAttributes(record);
    if (record->kind == XML_TEXT) seen.bookDuringText = XML_isTag(record, "book");
    return 0;
}

static const char kDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<!-- the shelf -->\n"
    "<shelf id=\"0x1F\" gain=\"-2.5e2\" ratio='0.5' name=\"north wing\"\n"
    "       sizes=\"3,5,,8,\" weights=\"1.5;-0.25\">\n"
    "  <book lang='en'>Small &amp; tall</book>\n"
    "  <br/>\n"
    "</shelf>\n";

static void checkStream(void) {
    XMLmin *record = new_XMLmin(256, 4);
    CHECK(record != NULL);
    if (record == NULL) return;
    record->callback = onItem;
    memset(&seen, 0, sizeof seen);

    FILE *file = openText(kDocument);
    CHECK(file != NULL);
    XML_stream(record, file);

    /* The stream was borrowed: the record is as before and the stream still
     * belongs to us. */
    CHECK(record->file == NULL);
    CHECK(record->depth == 0);
    CHECK(fclose(file) == 0);

    static const struct {
        int32_t kind;
        const char *tag;
        const char *text;
    } expected[] = {
        {XML_START, "?xml", "?xml version=\"1.0\"?"},
        {XML_START, "shelf", NULL},
        {XML_START, "book", "book lang='en'"},
        {XML_TEXT, "book", "Small &amp; tall"},
        {XML_END, "book", "/book"},
        {XML_EMPTY, "br", "br/"},
        {XML_END, "shelf", "/shelf"},
    };
    const int count = (int)(sizeof expected / sizeof expected[0]);
    CHECK(seen.count == count);
    for (int i = 0; i < count && i < seen.count; ++i) {
        CHECK(seen.items[i].kind == expected[i].kind);
        CHECK(strcmp(seen.items[i].tag, expected[i].tag) == 0);
        if (expected[i].text != NULL) CHECK(strcmp(seen.items[i].text, expected[i].text) == 0);
        CHECK(seen.items[i].depth == 1);
    }

    CHECK(seen.shelfMatches[0] == XML_START);
    CHECK(seen.shelfMatches[1] == XML_START);
    CHECK(seen.shelfMatches[2] == 0);
    CHECK(seen.shelfMatches[3] == 0);
    CHECK(seen.bookDuringText == XML_TEXT);

    /* Attribute span: value start in the high half, length in the low half. */
    CHECK(seen.nameSpan != 0);
    CHECK((int16_t)((uint32_t)seen.nameSpan >> 16) == seen.nameStart);
    CHECK(((uint32_t)seen.nameSpan & 0xFFFFu) == 10u);
    CHECK(seen.missingSpan == 0);

    CHECK(seen.stringLength == 10);
    CHECK(strcmp(seen.string, "north wing") == 0);
    CHECK(seen.absentLength == 0);
    CHECK(strcmp(seen.untouched, "keep") == 0);

    CHECK(seen.id == 31);
    CHECK(seen.idDefault == -7);
    CHECK(seen.gain == -250.0);
    CHECK(seen.gainDefault == 2.5);
    CHECK(seen.ratio == 0.5f);

    /* "3,5,,8,": an empty element counts, a final delimiter adds none. */
    CHECK(seen.sizesLength == 4);
    CHECK(seen.sizesStored == 4);
    CHECK(seen.sizes[0] == 3 && seen.sizes[1] == 5 && seen.sizes[2] == 0 && seen.sizes[3] == 8);
    CHECK(seen.sizes[4] == -100);
    CHECK(seen.sizesCut == 2);
    CHECK(seen.sizesTwo[0] == 3 && seen.sizesTwo[1] == 5 && seen.sizesTwo[2] == -100);
    CHECK(seen.weightsStored == 2);
    CHECK(seen.weights[0] == 1.5f && seen.weights[1] == -0.25f);

    CHECK(nul_XMLmin(record) == 0);
}

/* ---- A document streamed from inside a callback ---- */

static XMLmin *nestedRecord;
static FILE *outerFile;
static int32_t innerDepth;
static int nestedOk;

static int32_t onNestedItem(XMLmin *record) {
    if (XML_isTag(record, "inner") != 0) innerDepth = record->depth;
    if (XML_isTag(record, "include") == XML_EMPTY) {
        static const char innerText[] = "<inner/>";
        FILE *inner = openText(innerText);
        XML_stream(record, inner);
        nestedOk = record->file == outerFile && record->depth == 1;
        fclose(inner);
    }
    if (XML_isTag(record, "after") == XML_EMPTY) ++nestedOk;
    return 0;
}

static void checkNestedStream(void) {
    nestedRecord = new_XMLmin(64, 4);
    CHECK(nestedRecord != NULL);
    if (nestedRecord == NULL) return;
    nestedRecord->callback = onNestedItem;
    static const char outerText[] = "<outer><include/><after/></outer>";
    outerFile = openText(outerText);
    XML_stream(nestedRecord, outerFile);
    CHECK(innerDepth == 2);
    CHECK(nestedOk == 2); /* restored after the inner stream, and went on after it */
    CHECK(nestedRecord->file == NULL && nestedRecord->depth == 0);
    fclose(outerFile);
    nul_XMLmin(nestedRecord);
}

/* ---- Stepping with XML_get on a stream the record owns ---- */

static int stepItems;

static int32_t countItem(XMLmin *record) {
    (void)record;
    ++stepItems;
    return 0;
}

static void checkStepping(void) {
    static const char text[] = "<a><b x='1'/>text<c></c></a>";
    static const char path[] = "c_smoke_owned.xml";
    FILE *file = fopen(path, "wb");
    CHECK(file != NULL);
    if (file == NULL) return;
    CHECK(fputs(text, file) >= 0);
    CHECK(fclose(file) == 0);

    XMLmin *record = new_XMLmin(32, 2);
    CHECK(record != NULL);
    if (record == NULL) return;
    record->callback = countItem;
    record->file = fopen(path, "rb");
    CHECK(record->file != NULL);
    if (record->file == NULL) {
        nul_XMLmin(record);
        return;
    }
    const int fd = fileno(record->file);
    CHECK(getc(record->file) == '<'); /* XML_get starts after the "<" */

    int steps = 0;
    while (XML_get(record) == 1) ++steps;
    /* Each step is one tag and the text after it: a, b + "text", c, /c go on;
     * /a meets the end of input. */
    CHECK(stepItems == 6);
    CHECK(steps == 4);
    CHECK(strcmp(record->tag, "a") == 0);

    /* The record owns a stream placed in file: destroying it closes the stream. */
    CHECK(nul_XMLmin(record) == 0);
    CHECK(isClosed(path, fd));
}

/* ---- The two scanners called directly ---- */

static void checkScanners(void) {
    XMLmin *record = new_XMLmin(16, 1);
    CHECK(record != NULL);
    if (record == NULL) return;
    static const char text[] = "a x='>'>text<b";
    FILE *file = openText(text);
    record->file = file;

    CHECK(XML_getTag(record) == 7); /* a quoted ">" stays in the tag */
    CHECK(record->kind == XML_START);
    CHECK(strcmp(record->tag, "a") == 0);
    CHECK(strcmp(record->buf, "a x='>'") == 0);

    CHECK(XML_getText(record) == 4);
    CHECK(record->kind == XML_TEXT);
    CHECK(strcmp(record->buf, "text") == 0);
    CHECK(strcmp(record->tag, "a") == 0);

    CHECK(XML_getTag(record) == -1); /* the input ends inside "<b" */
    CHECK(record->kind == 0);

    record->file = NULL;
    fclose(file);
    nul_XMLmin(record);
}

/* ---- Record, stack and default callback ---- */

static void checkRecord(void) {
    CHECK(new_XMLmin(1, 4) == NULL);
    CHECK(new_XMLmin(32769, 4) == NULL);
    CHECK(new_XMLmin(64, 0) == NULL);
    CHECK(nul_XMLmin(NULL) == 0);

    XMLmin *record = new_XMLmin(2, 1);
    CHECK(record != NULL);
    if (record == NULL) return;
    CHECK(record->file == NULL);
    CHECK(record->bufSize == 2);
    CHECK(record->kind == 0);
    CHECK(record->callback == XML_processTag);
    CHECK(record->depth == 0);
    CHECK(record->stackSize == 1);
    CHECK(record->tag[0] == '\0');
    CHECK(XML_processTag(record) == 0);

    int first = 1, second = 2;
    XML_push(record, &first);
    XML_push(record, &second); /* full: stores nothing */
    CHECK(record->depth == 1);

    /* A full stack cannot save the current stream, so nothing is read. */
    static const char text[] = "<a/>";
    FILE *file = openText(text);
    XML_stream(record, file);
    CHECK(getc(file) == '<');
    fclose(file);

    CHECK(XML_pop(record) == &first);
    CHECK(XML_pop(record) == NULL);
    CHECK(record->depth == 0);
    nul_XMLmin(record);
}

/* ---- Embedding: the caller's pointer, an early stop, the overflow hook,
 * decoding and the version ---- */

struct Embedding {
    int items;
    int overflows;
    int32_t kindAtOverflow;
    char bufAtOverflow[8];
};

static int32_t countAndStop(XMLmin *record) {
    struct Embedding *state = (struct Embedding *)record->user;
    if (++state->items == 2) XML_stop(record);
    return 0;
}

static int32_t noteOverflow(XMLmin *record) {
    struct Embedding *state = (struct Embedding *)record->user;
    ++state->overflows;
    state->kindAtOverflow = record->kind;
    snprintf(state->bufAtOverflow, sizeof state->bufAtOverflow, "%s", record->buf);
    return 0;
}

static void checkEmbedding(void) {
    char version[32];
    snprintf(version, sizeof version, "%d.%d.%d", XMLMIN_VERSION_MAJOR, XMLMIN_VERSION_MINOR,
             XMLMIN_VERSION_PATCH);
    CHECK(strcmp(XML_version(), version) == 0);

    XMLmin *record = new_XMLmin(8, 4);
    CHECK(record != NULL);
    if (record == NULL) return;
    CHECK(record->user == NULL && record->overflow == NULL && record->stop == 0);
    struct Embedding state = {0, 0, -1, ""};
    record->user = &state;

    /* A stop during the second item ends the stream right after it. */
    static char stopped[] = "<a><b/><c/></a>";
    FILE *file = openText(stopped);
    record->callback = countAndStop;
    XML_stream(record, file);
    CHECK(state.items == 2);
    CHECK(record->stop == 1);
    CHECK(record->file == NULL && record->depth == 0);
    CHECK(getc(file) == '<' && getc(file) == 'c');
    fclose(file);

    /* A tag longer than buf ends the scan, not the process. */
    static char tooLong[] = "<a><abcdefghij/><b/>";
    file = openText(tooLong);
    record->callback = XML_processTag;
    record->overflow = noteOverflow;
    XML_stream(record, file);
    CHECK(state.overflows == 1);
    CHECK(state.kindAtOverflow == 0);
    CHECK(strcmp(state.bufAtOverflow, "abcdefg") == 0);
    CHECK(record->stop == 0); /* set to 0 when the stream started */
    CHECK(getc(file) == 'i');
    fclose(file);
    nul_XMLmin(record);

    char text[] = "a &lt;b&gt; &amp;amp; &#65;&#x42;&#X63; &#xE9; &nope; &#0; &#xD800;";
    CHECK(XML_decode(text) == (int32_t)strlen(text));
    CHECK(strcmp(text, "a <b> &amp; ABc \xC3\xA9 &nope; &#0; &#xD800;") == 0);
}

/* ---- Numbers and words ---- */

static void checkNumbers(void) {
    CHECK(XML_getReal("-2.5e2", 6) == -250.0L);
    CHECK(XML_getReal("3.25E1", 6) == 32.5L);
    CHECK(XML_getReal("1,5", 3) == 15.0L);
    CHECK(XML_getReal("12", 1) == 1.0L);
    /* The sign of a zero by copysign: signbit, a macro, converts its argument
     * to float or double first with some C libraries (MinGW-w64). */
    CHECK(XML_getReal("7", 0) == 0.0L && copysignl(1.0L, XML_getReal("7", 0)) > 0.0L);
    CHECK(XML_getReal("-", 1) == 0.0L && copysignl(1.0L, XML_getReal("-", 1)) < 0.0L);

    CHECK(Numbers_getDigit('F', 16) == 15);
    CHECK(Numbers_getDigit('7', 8) == 7);
    CHECK(Numbers_getDigit('8', 8) == -1);
    CHECK(Numbers_getDigit('a', 10) == -1);
    CHECK(Numbers_getDigit((char)0xB5, 16) == -1);

    CHECK(Numbers_atou("0x1F", 0, 4) == 31u);
    CHECK(Numbers_atou("12x3", 0, 4) == 195u);
    CHECK(Numbers_atou("4294967295", 0, 10) == 4294967295u);
    CHECK(Numbers_atou("-7", 0, 2) == 0u);
    CHECK(Numbers_atou("123", 1, 2) == 2u);

    CHECK(Numbers_atol("  -7", 0, 4) == -7);
    CHECK(Numbers_atol("- +7", 0, 4) == -7);
    CHECK(Numbers_atol("4294967295", 0, 10) == -1);
    CHECK(Numbers_atol("2147483648", 0, 10) == INT32_MIN);

    CHECK(Numbers_atod("-0.25", 0, 5) == -0.25);
    CHECK(Numbers_atod("1-2.5", 0, 5) == 1.5);
    CHECK(Numbers_atod("1.5,2.5", 4, 7) == 2.5);
    CHECK(Numbers_atod("-", 0, 1) == 0.0 && copysign(1.0, Numbers_atod("-", 0, 1)) < 0.0);

    CHECK(Wrd_next("12;3", 0, 4) == 2);
    CHECK(Wrd_next("abc", 0, 3) == 3);
    CHECK(Wrd_next("a b,c", 0, 5) == 3);
    CHECK(Wrd_next("abc", 2, 1) == 2);

    static const char delimiters[32] = ",;:=*/";
    CHECK(memcmp(Wrd_delimiters, delimiters, sizeof delimiters) == 0);
}

/* ---- Memory input, standard reading and how a document ended ---- */

struct Levels {
    int items;
    int32_t levels[8];
    int32_t endings[8];
    int fileNull; /* file was null in every callback */
};

static int32_t noteLevel(XMLmin *record) {
    struct Levels *state = (struct Levels *)record->user;
    if (state->items < 8) {
        state->levels[state->items] = record->level;
        state->endings[state->items] = record->ending;
    }
    ++state->items;
    if (record->file != NULL) state->fileNull = 0;
    return 0;
}

static void checkMemory(void) {
    XMLmin *record = new_XMLmin(64, 4);
    CHECK(record != NULL);
    if (record == NULL) return;
    CHECK(record->options == 0 && record->ending == XML_END_NONE && record->level == 0);
    struct Levels state = {0, {0}, {0}, 1};
    record->user = &state;
    record->callback = noteLevel;

    /* Standard reading passes over the byte-order mark and the line break;
     * the stream reads to the end of the bytes. */
    static const char document[] = "\xEF\xBB\xBF\r\n<a><b/><?pi?>t</a>\n";
    record->options = XMLMIN_STANDARD;
    CHECK(XML_streamBuffer(record, document, sizeof document - 1) == sizeof document - 1);
    CHECK(state.items == 5 && state.fileNull);
    CHECK(state.levels[0] == 1 && state.levels[1] == 1 && state.levels[2] == 1 &&
          state.levels[3] == 1 && state.levels[4] == 0);
    CHECK(state.endings[0] == XML_END_NONE && state.endings[4] == XML_END_NONE);
    CHECK(record->ending == XML_END_INPUT && record->level == 0);
    CHECK(record->file == NULL && record->depth == 0);

    /* The reader's own rules take the mark for no document. */
    record->options = 0;
    state.items = 0;
    CHECK(XML_streamBuffer(record, document, sizeof document - 1) == 1);
    CHECK(state.items == 0 && record->ending == XML_END_NO_DOCUMENT);
    CHECK(XML_streamBuffer(record, NULL, 0) == 0 && record->ending == XML_END_NO_DOCUMENT);

    /* A document cut inside a tag, through a stream and XML_get. */
    static char cut[] = "<a><b x='1";
    FILE *file = openText(cut);
    XML_stream(record, file);
    CHECK(record->ending == XML_END_TRUNCATED);
    fclose(file);
    file = openText(cut);
    CHECK(getc(file) == '<');
    record->file = file;
    CHECK(XML_get(record) == 1 && record->ending == XML_END_NONE && record->level == 1);
    CHECK(XML_get(record) == 0 && record->ending == XML_END_TRUNCATED);
    record->file = NULL;
    fclose(file);
    nul_XMLmin(record);
}

int main(void) {
    checkRecord();
    checkScanners();
    checkStream();
    checkNestedStream();
    checkStepping();
    checkNumbers();
    checkEmbedding();
    checkMemory();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    puts("c_smoke: all checks passed");
    return 0;
}
