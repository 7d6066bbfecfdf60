// The shared machinery of the fuzz targets; see harness.h.
#include "harness.h"

#include <errno.h>
#include <math.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace fuzz {

void fail(const char *what) {
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

// ---- Memory streams ----

namespace {

ssize_t readStream(void *cookie, char *out, size_t want) {
    auto *m = static_cast<MemStream *>(cookie);
    ++m->reads;
    if (m->pos >= m->failAt) {
        m->failed = true;
        errno = EIO;
        return -1;
    }
    size_t n = m->size - m->pos;
    if (n > want) n = want;
    if (n > m->chunk) n = m->chunk;
    if (n > m->failAt - m->pos) n = m->failAt - m->pos;
    if (n > 0) memcpy(out, m->data + m->pos, n);
    m->pos += n;
    return static_cast<ssize_t>(n);
}

} // namespace

FILE *openStream(MemStream *m) {
    cookie_io_functions_t io = {readStream, nullptr, nullptr, nullptr};
    FILE *f = fopencookie(m, "r", io);
    FUZZ_CHECK(f != nullptr);
    return f;
}

// ---- The overflow exit ----

namespace {

struct Trap {
    jmp_buf env;
    bool armed = false;
    int status = 0;
};
Trap trap;

// Runs body(arg); returns -1 when it returned, or the exit status when the
// reader ended the process. The longjmp out of the reader skips no
// destructor: body and everything it calls keep only trivial locals, and
// streams the reader had locked must be unlocked by the caller.
int runTrapped(void (*body)(void *), void *arg) {
    if (setjmp(trap.env) != 0) return trap.status;
    trap.armed = true;
    body(arg);
    trap.armed = false;
    return -1;
}

} // namespace

// ---- Standard output ----

namespace {

// Standard output goes to a small memory buffer, so that the overflow
// message can be checked.
char outputBuffer[256];

#if defined(__GLIBC__)
// glibc's stdout is a variable: it points at a memory stream while the
// harness runs.
FILE *captureOutput() {
    FILE *f = fmemopen(outputBuffer, sizeof outputBuffer, "w");
    FUZZ_CHECK(f != nullptr);
    stdout = f;
    return f;
}

void resetOutput() {
    static FILE *const captured = captureOutput();
    stdout = captured;
    rewind(captured);
    clearerr(captured);
    memset(outputBuffer, 0, sizeof outputBuffer);
}

const char *output() { return outputBuffer; }
#else
// Elsewhere stdout is a constant: its descriptor is pointed at a scratch file
// instead, emptied before each run and read back when asked.
void resetOutput() {
    static const bool captured = [] {
        FILE *scratch = tmpfile();
        FUZZ_CHECK(scratch != nullptr);
        FUZZ_CHECK(fflush(stdout) == 0 && dup2(fileno(scratch), STDOUT_FILENO) >= 0);
        return true;
    }();
    (void)captured;
    fflush(stdout);
    clearerr(stdout);
    FUZZ_CHECK(ftruncate(STDOUT_FILENO, 0) == 0 && lseek(STDOUT_FILENO, 0, SEEK_SET) == 0);
}

const char *output() {
    fflush(stdout);
    const ssize_t n = pread(STDOUT_FILENO, outputBuffer, sizeof outputBuffer - 1, 0);
    FUZZ_CHECK(n >= 0);
    outputBuffer[n] = '\0';
    return outputBuffer;
}
#endif

void expectOverflowMessage(int status) {
    FUZZ_CHECK(status == 1);
    FUZZ_CHECK(strcmp(output(), "\n XML error: text overflow") == 0);
}

} // namespace

// ---- One run ----

int32_t Run::deliver(XMLmin *record) {
    auto *run = static_cast<Run *>(record->user);
    run->onItem(record);
    if (run->stopAfter != 0 && run->ctx.items.size() >= run->stopAfter) XML_stop(record);
    return 0;
}

// The tag scan that called this ends with -1 right after it returns; buf
// holds as much of the tag as fits.
int32_t Run::overflowed(XMLmin *record) {
    auto *run = static_cast<Run *>(record->user);
    FUZZ_CHECK(run->hook);
    FUZZ_CHECK(record->kind == 0);
    const void *nul = memchr(record->buf, '\0', static_cast<size_t>(record->bufSize));
    FUZZ_CHECK(nul != nullptr);
    if (!run->ctx.hasNul) {
        FUZZ_CHECK(static_cast<const char *>(nul) - record->buf == record->bufSize - 1);
    }
    ++run->overflows;
    run->onOverflow(record);
    return 0;
}

void Run::execute() {
    record = new_XMLmin(capacity, stackSize);
    FUZZ_CHECK(record != nullptr);
    record->callback = deliver;
    record->user = this;
    if (hook) record->overflow = overflowed;
    if (standard) record->options = XMLMIN_STANDARD;
    ctx.standard = standard;
    mem.data = doc;
    mem.size = size;
    mem.failAt = failAt;
    mem.chunk = chunk;
    file = openStream(&mem);
    ctx.hasNul = memchr(doc, 0, size) != nullptr;
    prepare();

    resetOutput();
    status = runTrapped([](void *run) { static_cast<Run *>(run)->drive(); }, this);
    if (status >= 0) {
        // The overflow function, where set, keeps the process going.
        FUZZ_CHECK(!hook);
        expectOverflowMessage(status);
        afterExit();
    } else {
        FUZZ_CHECK(output()[0] == '\0');
        afterReturn();
    }
    FUZZ_CHECK(record->user == this);
    if (failAt == SIZE_MAX) {
        rest.clear();
        for (int c; (c = getc(file)) != EOF;) rest += static_cast<char>(c);
    }
    fclose(file);
    record->file = nullptr;
    nul_XMLmin(record);
}

// ---- Item checks ----

namespace {

bool isWhite(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isDelimiter(char c) { return c != '\0' && strchr(",;:=*/", c) != nullptr; }

// The name a tag scan must have copied into tag: from the name's start up to
// the first "/", tab, line break or space, at most 63 characters.
std::string expectedName(const char *buf, int32_t kind) {
    const char *p = kind == XML_END ? buf + 1 : buf;
    std::string name;
    while (name.size() < 63 && *p != '\0' && *p != '/' && *p != '\t' && *p != '\n' && *p != '\r' &&
           *p != ' ')
        name += *p++;
    return name;
}

// Standard reading keeps every line feed, stores a quoted value's tabs and
// line feeds as spaces, and ends a processing instruction at its first "?>"
// whatever quotes it holds.
void checkTagText(const char *buf, size_t length, int32_t kind, bool standard) {
    FUZZ_CHECK(length >= 1 || kind == XML_END);
    if (kind == XML_END) FUZZ_CHECK(buf[0] == '/');
    if (kind != XML_END) FUZZ_CHECK(buf[0] != '/' && buf[0] != '!');
    if (kind == XML_EMPTY) FUZZ_CHECK(buf[length - 1] == '/');
    if (kind == XML_START) FUZZ_CHECK(buf[length - 1] != '/');
    if (standard && buf[0] == '?') {
        FUZZ_CHECK(length >= 2 && buf[length - 1] == '?');
        FUZZ_CHECK(memchr(buf, '\r', length) == nullptr);
        return;
    }
    // Every quoted run is closed, and no ">" stands outside one.
    char quote = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = buf[i];
        FUZZ_CHECK(c != '\r');
        if (i > 0 && !standard) FUZZ_CHECK(!(c == '\n' && buf[i - 1] == '\n'));
        if (quote != 0) {
            if (standard) FUZZ_CHECK(c != '\t' && c != '\n');
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else {
            FUZZ_CHECK(c != '>');
        }
    }
    FUZZ_CHECK(quote == 0);
}

// A text holds neither "<" nor a carriage return, nor (under the default
// rules) a ">" or a blank line, and something other than white space. A
// CDATA section's chunk may hold anything but a carriage return.
void checkText(const char *buf, size_t length, int32_t kind, bool standard) {
    if (kind != XML_TEXT) {
        FUZZ_CHECK(standard && kind == (XML_TEXT | XML_CDATA) && length > 0);
        FUZZ_CHECK(memchr(buf, '\r', length) == nullptr);
        return;
    }
    bool blank = true;
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(buf[i]);
        FUZZ_CHECK(c != '<' && c != '\r');
        if (!standard) FUZZ_CHECK(c != '>');
        if (i > 0 && !standard) FUZZ_CHECK(!(c == '\n' && buf[i - 1] == '\n'));
        if (!isWhite(c)) blank = false;
    }
    FUZZ_CHECK(!blank);
}

// The references of a text, decoded by their rules one character at a time.
int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    int continuation = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    const unsigned lead[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(lead[continuation] | (c >> (6 * continuation)));
    for (int k = continuation - 1; k >= 0; --k)
        out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
}

std::string decodeModel(const std::string &text) {
    static const char *const kNames[] = {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;"};
    static const char kBytes[] = "<>&'\"";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool named = false;
        for (size_t n = 0; n < 5 && !named; ++n) {
            if (text.compare(i, strlen(kNames[n]), kNames[n]) != 0) continue;
            out += kBytes[n];
            i += strlen(kNames[n]);
            named = true;
        }
        if (named) continue;
        if (i + 1 < text.size() && text[i + 1] == '#') {
            size_t j = i + 2;
            const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
            if (hex) ++j;
            const size_t first = j;
            uint64_t value = 0;
            for (; j < text.size(); ++j) {
                const int d = hexDigit(static_cast<unsigned char>(text[j]));
                if (d < 0 || (!hex && d > 9)) break;
                value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
                if (value > 0x10FFFF) value = 0x110000; // beyond every character
            }
            const bool character =
                value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
            if (j > first && j < text.size() && text[j] == ';' && character) {
                appendUtf8(out, static_cast<uint32_t>(value));
                i = j + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool sameReal(double a, double b) {
    return memcmp(&a, &b, sizeof a) == 0 || (isnan(a) && isnan(b));
}
bool sameFloat(float a, float b) { return memcmp(&a, &b, sizeof a) == 0 || (isnan(a) && isnan(b)); }

// The elements of a delimited value, as [start, end) pairs.
std::vector<std::pair<int32_t, int32_t>> elementsOf(const char *buf, int32_t start, int32_t end) {
    std::vector<std::pair<int32_t, int32_t>> out;
    if (start >= end) return out;
    for (int32_t pos = start; pos < end;) {
        int32_t q = pos;
        while (q < end && !isDelimiter(buf[q])) ++q;
        out.emplace_back(pos, q);
        pos = q + 1;
    }
    return out;
}

// Every attribute function on one name. Arrays and destinations are sized
// exactly, so any write or read past them is caught by AddressSanitizer.
void checkAttribute(XMLmin *record, const char *name) {
    const char *buf = record->buf;
    const int32_t span = XML_attribute(record, name);
    if (name[0] == '\0') FUZZ_CHECK(span == 0);

    if (span == 0) {
        char sentinel = 'S';
        FUZZ_CHECK(XML_getString(record, name, &sentinel) == 0 && sentinel == 'S');
        FUZZ_CHECK(XML_getInt(record, name, 12345) == 12345);
        FUZZ_CHECK(XML_getDouble(record, name, 2.5) == 2.5);
        FUZZ_CHECK(XML_getFloat(record, name, -1.5f) == -1.5f);
        FUZZ_CHECK(XML_getArrayLength(record, name) == 0);
        int32_t ints[1] = {7};
        float floats[1] = {7.0f};
        FUZZ_CHECK(XML_getIntArray(record, name, ints, 1) == 0 && ints[0] == 7);
        FUZZ_CHECK(XML_getFloatArray(record, name, floats, 1) == 0 && floats[0] == 7.0f);
        return;
    }

    // The span lies inside the terminated text, between two equal quotes.
    const int32_t start = static_cast<int16_t>(static_cast<uint32_t>(span) >> 16);
    const int32_t length = static_cast<int32_t>(static_cast<uint32_t>(span) & 0xFFFFu);
    const int32_t end = start + length;
    FUZZ_CHECK(start >= 4 && end < record->bufSize && end <= 0x7FFF);
    FUZZ_CHECK(memchr(buf, '\0', static_cast<size_t>(end)) == nullptr);
    const char quote = buf[start - 1];
    FUZZ_CHECK(quote == '\'' || quote == '"');
    FUZZ_CHECK(buf[end] == quote);
    FUZZ_CHECK(memchr(buf + start, quote, static_cast<size_t>(length)) == nullptr);

    char *dest = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
    FUZZ_CHECK(XML_getString(record, name, dest) == length);
    FUZZ_CHECK(memcmp(dest, buf + start, static_cast<size_t>(length)) == 0 && dest[length] == 0);
    checkDecode(dest, static_cast<size_t>(length));
    free(dest);

    FUZZ_CHECK(XML_getInt(record, name, 12345) ==
               Numbers_atol(buf, static_cast<int16_t>(start), static_cast<int16_t>(end)));
    char *copy = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
    memcpy(copy, buf + start, static_cast<size_t>(length));
    const long double real = XML_getReal(copy, length);
    free(copy);
    FUZZ_CHECK(sameReal(XML_getDouble(record, name, 2.5), static_cast<double>(real)));
    FUZZ_CHECK(sameFloat(XML_getFloat(record, name, -1.5f), static_cast<float>(real)));

    const auto elements = elementsOf(buf, start, end);
    const auto n = static_cast<int32_t>(elements.size());
    FUZZ_CHECK(XML_getArrayLength(record, name) == n);
    for (int32_t count : {n, n - 1, 1}) {
        if (count < 1) continue;
        auto *ints = static_cast<int32_t *>(malloc(sizeof(int32_t) * static_cast<size_t>(count)));
        auto *floats = static_cast<float *>(malloc(sizeof(float) * static_cast<size_t>(count)));
        const int32_t stored = count < n ? count : n;
        FUZZ_CHECK(XML_getIntArray(record, name, ints, count) == stored);
        FUZZ_CHECK(XML_getFloatArray(record, name, floats, count) == stored);
        for (int32_t i = 0; i < stored; ++i) {
            auto s = static_cast<int16_t>(elements[static_cast<size_t>(i)].first);
            auto e = static_cast<int16_t>(elements[static_cast<size_t>(i)].second);
            FUZZ_CHECK(ints[i] == Numbers_atol(buf, s, e));
            FUZZ_CHECK(sameFloat(floats[i], static_cast<float>(Numbers_atod(buf, s, e))));
        }
        free(ints);
        free(floats);
    }
    FUZZ_CHECK(XML_getIntArray(record, name, nullptr, 0) == 0);
    FUZZ_CHECK(XML_getFloatArray(record, name, nullptr, -1) == 0);
}

// Names worth asking for: the start of every word after a space, with and
// without its "=", and a few fixed ones.
void checkAttributes(XMLmin *record) {
    static const char *const kFixed[] = {"", "name", "value", "a", "=", "a="};
    for (const char *name : kFixed) checkAttribute(record, name);
    const char *buf = record->buf;
    int asked = 0;
    for (const char *p = strchr(buf, ' '); p != nullptr && asked < 12; p = strchr(p + 1, ' ')) {
        char name[34];
        size_t n = 0;
        const char *q = p + 1;
        while (n < 32 && *q != '\0' && *q != ' ' && *q != '=') name[n++] = *q++;
        name[n] = '\0';
        if (n > 0) checkAttribute(record, name);
        if (*q == '=') {
            name[n++] = '=';
            name[n] = '\0';
            checkAttribute(record, name);
        }
        ++asked;
    }
}

} // namespace

void checkItem(XMLmin *record, Context &ctx, int32_t nesting) {
    const int32_t kind = record->kind;
    const bool text = (kind & XML_TEXT) != 0;
    FUZZ_CHECK((kind >= XML_START && kind <= XML_TEXT) ||
               (ctx.standard && kind == (XML_TEXT | XML_CDATA)));
    // Nothing has ended while a document is read, unless a nested one did.
    FUZZ_CHECK(record->ending == XML_END_NONE || ctx.nestedEnded);
    FUZZ_CHECK(record->level >= 0);
    const char *buf = record->buf;
    const void *nul = memchr(buf, '\0', static_cast<size_t>(record->bufSize));
    FUZZ_CHECK(nul != nullptr);
    FUZZ_CHECK(memchr(record->tag, '\0', sizeof record->tag) != nullptr);
    const size_t length = static_cast<size_t>(static_cast<const char *>(nul) - buf);
    const std::string tag = record->tag;

    if (text) {
        if (ctx.tagSeen) FUZZ_CHECK(tag == ctx.lastTag);
        if (!ctx.hasNul) checkText(buf, length, kind, ctx.standard);
    } else {
        FUZZ_CHECK(tag == expectedName(buf, kind));
        if (!ctx.hasNul) checkTagText(buf, length, kind, ctx.standard);
        ctx.lastTag = tag;
        ctx.tagSeen = true;
    }

    // Tag-name matching: the name itself, and "?" patterns one for one.
    FUZZ_CHECK(XML_isTag(record, tag.c_str()) == kind);
    std::string any(tag.size(), '?');
    FUZZ_CHECK(XML_isTag(record, any.c_str()) == kind);
    FUZZ_CHECK(XML_isTag(record, (any + "?").c_str()) == 0);
    FUZZ_CHECK(XML_isTag(record, (tag + "x").c_str()) == 0);
    if (!tag.empty()) FUZZ_CHECK(XML_isTag(record, "") == 0);

    checkAttributes(record);
    checkDecode(buf, length);
    ctx.items.push_back(Item{kind, nesting, tag, std::string(buf, length), record->level});
}

void checkDecode(const char *text, size_t length) {
    FUZZ_CHECK(strlen(text) == length);
    char *copy = static_cast<char *>(malloc(length + 1));
    memcpy(copy, text, length + 1);
    const int32_t decoded = XML_decode(copy);
    FUZZ_CHECK(decoded >= 0 && static_cast<size_t>(decoded) <= length);
    FUZZ_CHECK(copy[decoded] == '\0');
    const std::string expected = decodeModel(std::string(text, length));
    FUZZ_CHECK(expected.size() == static_cast<size_t>(decoded));
    FUZZ_CHECK(memcmp(copy, expected.data(), expected.size()) == 0);
    free(copy);
}

void expectSameItems(const std::vector<Item> &a, const std::vector<Item> &b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (!(a[i] == b[i])) {
            fprintf(stderr,
                    "item %zu differs: kind %d/%d level %d/%d tag '%s'/'%s' text '%s'/'%s'\n", i,
                    a[i].kind, b[i].kind, a[i].level, b[i].level, a[i].tag.c_str(),
                    b[i].tag.c_str(), a[i].text.c_str(), b[i].text.c_str());
            fail("same items");
        }
    }
    if (a.size() != b.size()) {
        fprintf(stderr, "item counts differ: %zu and %zu\n", a.size(), b.size());
        fail("same item count");
    }
}

} // namespace fuzz

// The reader ends the process when a tag does not fit its buffer. While a run
// is trapped, the exit returns to runTrapped instead, so the fuzzer goes on
// and the path is explored like any other.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (fuzz::trap.armed) {
        fuzz::trap.armed = false;
        fuzz::trap.status = status;
        longjmp(fuzz::trap.env, 1);
    }
    __real_exit(status);
}
