// The attribute locator and the getters that read a value through its span.
#include <string.h>

#include "block.h"
#include "internal.h"

using namespace xmlmin;

namespace {

// The two halves of an attribute span.
int32_t spanStart(int32_t span) { return static_cast<int16_t>(static_cast<uint32_t>(span) >> 16); }
int32_t spanLength(int32_t span) {
    return static_cast<int32_t>(static_cast<uint32_t>(span) & 0xFFFFu);
}

// The first byte at or after s that belongs to Set. One of them is always the
// terminator, which buf holds before limit, so the search ends inside buf.
// Blocks are read only where they fit before limit; bytes past the terminator
// may be looked at but never decide.
template <unsigned char... Set>
const unsigned char *findFirst(const unsigned char *s, const unsigned char *limit) {
    for (; limit - s >= Block::size; s += Block::size) {
        const Mask hits = Block::load(s).anyOf<Bytes<Set...>>();
        if (hits.any()) return s + hits.first();
    }
    while (((*s != Set) && ...)) ++s;
    return s;
}

struct Value {
    int32_t start;
    int32_t end; // exclusive: the index of the closing quote
};

Value valueOf(int32_t span) {
    int32_t start = spanStart(span);
    return {start, start + spanLength(span)};
}

// The first space followed by the byte first at or after s, or the terminator
// when it comes before such a pair. The questions are combined before they
// become a mask, one mask per block: the first set lane is the answer, a
// pair after the terminator never is.
[[maybe_unused]] const unsigned char *findPair(const unsigned char *s, const unsigned char *limit,
                                               unsigned char first) {
    for (; limit - s >= Block::size + 1; s += Block::size) {
        const Block here = Block::load(s);
        const Mask stops =
            ((here.lanesOf(' ') & Block::load(s + 1).lanesOf(first)) | here.lanesOf(0)).mask();
        if (stops.any()) return s + stops.first();
    }
    while (*s != 0 && (s[0] != ' ' || s[1] != first)) ++s;
    return s;
}

// findPair where comparisons are dear: the cheap questions give lanes that
// may hold such a pair, and one of them may hold none (a "!", one above the
// space, right after a space), so each first lane is looked at before it is
// taken.
[[maybe_unused]] const unsigned char *
findPairByCandidates(const unsigned char *s, const unsigned char *limit, unsigned char first) {
    if (limit - s > Block::size) {
        // The last block that fits before limit with the one a byte after it.
        const unsigned char *const last = limit - Block::size - 1;
        while (s <= last) {
            const Block here = Block::load(s);
            const Mask stops =
                ((here.mayLanesOf(' ') & Block::load(s + 1).mayLanesOf(first)) | here.mayLanesOf(0))
                    .mask();
            if (stops.none()) {
                s += Block::size;
            } else {
                s += stops.first();
                if (*s == 0 || (s[0] == ' ' && s[1] == first)) return s;
                ++s;
            }
        }
    }
    while (*s != 0 && (s[0] != ' ' || s[1] != first)) ++s;
    return s;
}

// Finds the sought name among the words of the text; returns one past the
// match, or a null pointer. Only the space separates words and a candidate
// begins after each space, so the tag name (everything before the first
// space) is never one. A candidate whose first character differs can only
// send the search on to the next space, where the next candidate begins: so
// the search looks only at pairs of a space and the name's first character.
// After a partial match, the search goes on from the first character that
// differed, exactly as a walk word by word does.
// Only the block loop needs limit, the end of the bytes it may load.
const unsigned char *findName(const unsigned char *s, [[maybe_unused]] const unsigned char *limit,
                              const unsigned char *sought) {
    const unsigned char first = sought[0];
    for (;;) {
        if constexpr (Block::kCandidatesCheaper) {
            s = findPairByCandidates(s, limit, first);
        } else {
            s = findPair(s, limit, first);
        }
        if (*s == 0) return nullptr;
        // s is a space and the candidate after it begins like the name.
        const unsigned char *q = sought + 1;
        const unsigned char *c = s + 2;
        unsigned want;
        while ((want = *q) != 0 && *c == want) {
            ++q;
            ++c;
        }
        // c is now the first character that differs, if any; where it is the
        // terminator, the search ends there.
        if (want == 0 && (*c == ' ' || *c == '=')) return c;
        s = c;
    }
}

} // namespace

XMLMIN_API int32_t XML_attribute(XMLmin *record, const char *name) {
    const auto *buf = reinterpret_cast<const unsigned char *>(record->buf);
    const unsigned char *limit = buf + record->bufSize;
    const auto *sought = reinterpret_cast<const unsigned char *>(name);
    if (sought[0] == 0) return 0;

    const unsigned char *matchEnd = findName(buf, limit, sought);
    if (matchEnd == nullptr) return 0;

    // The equals sign: a name that ends in "=" brings its own. Most often the
    // sign and then the quote follow at once, which is worth a look first.
    const unsigned char *p = matchEnd - 1;
    if (*p != '=') {
        p = *matchEnd == '=' ? matchEnd : findFirst<'=', 0>(matchEnd, limit);
        if (*p == 0) return 0;
    }
    // The opening quote, wherever it stands after the "=".
    ++p;
    if (*p != '"' && *p != '\'') {
        p = findFirst<'\'', '"', 0>(p, limit);
        if (*p == 0) return 0;
    }
    const unsigned char *start = p + 1;
    const unsigned char *end =
        *p == '"' ? findFirst<'"', 0>(start, limit) : findFirst<'\'', 0>(start, limit);
    if (*end == 0) return 0;
    // A span addresses values that end at index 32767 at most.
    if (end - buf > 0x7FFF) return 0;
    return static_cast<int32_t>((static_cast<uint32_t>(start - buf) << 16) |
                                static_cast<uint32_t>(end - start));
}

XMLMIN_API int32_t XML_getString(XMLmin *record, const char *name, char *dest) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return 0;
    int32_t length = spanLength(span);
    memcpy(dest, record->buf + spanStart(span), static_cast<size_t>(length));
    dest[length] = '\0';
    return length;
}

XMLMIN_API int32_t XML_getInt(XMLmin *record, const char *name, int32_t dflt) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return dflt;
    Value v = valueOf(span);
    return Numbers_atol(record->buf, static_cast<int16_t>(v.start), static_cast<int16_t>(v.end));
}

XMLMIN_API double XML_getDouble(XMLmin *record, const char *name, double dflt) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return dflt;
    return rounded(
        static_cast<double>(XML_getReal(record->buf + spanStart(span), spanLength(span))));
}

XMLMIN_API float XML_getFloat(XMLmin *record, const char *name, float dflt) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return dflt;
    return rounded(
        static_cast<float>(XML_getReal(record->buf + spanStart(span), spanLength(span))));
}

XMLMIN_API int32_t XML_getArrayLength(XMLmin *record, const char *name) {
    int32_t span = XML_attribute(record, name);
    if (span == 0 || spanLength(span) == 0) return 0;
    Value v = valueOf(span);
    int32_t elements = 0;
    for (int32_t pos = v.start; pos < v.end;) {
        pos = Wrd_next(record->buf, static_cast<int16_t>(pos), static_cast<int16_t>(v.end)) + 1;
        ++elements;
    }
    return elements;
}

namespace {

// Walks the elements of a delimited value and stores up to count of them,
// each converted afresh by convert(text, start, end).
template <typename T, typename Convert>
int32_t getArray(XMLmin *record, const char *name, T *values, int32_t count, Convert convert) {
    int32_t span = XML_attribute(record, name);
    if (span == 0 || count <= 0 || spanLength(span) == 0) return 0;
    Value v = valueOf(span);
    const char *buf = record->buf;
    const auto end = static_cast<int16_t>(v.end);
    int32_t stored = 0;
    auto pos = static_cast<int16_t>(v.start);
    for (;;) {
        int16_t q = Wrd_next(buf, pos, end);
        values[stored++] = convert(buf, pos, q);
        if (q + 1 >= v.end || stored >= count) return stored;
        pos = static_cast<int16_t>(q + 1);
    }
}

} // namespace

XMLMIN_API int32_t XML_getIntArray(XMLmin *record, const char *name, int32_t *values,
                                   int32_t count) {
    return getArray(record, name, values, count, Numbers_atol);
}

XMLMIN_API int32_t XML_getFloatArray(XMLmin *record, const char *name, float *values,
                                     int32_t count) {
    return getArray(record, name, values, count, [](const char *text, int16_t s, int16_t e) {
        return static_cast<float>(Numbers_atod(text, s, e));
    });
}
