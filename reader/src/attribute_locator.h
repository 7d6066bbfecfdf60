// The attribute locator: where a named attribute's value stands in the text
// of the current tag, found by block searches. Inline for XML_attribute.
// Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_ATTRIBUTE_LOCATOR_H
#define XMLMIN_ATTRIBUTE_LOCATOR_H

#include "block.h"
#include "internal.h"

namespace xmlmin {

// The first byte at or after s that belongs to Set. One of them is always the
// terminator, which buf holds before limit, so the search ends inside buf.
// Blocks are read only where they fit before limit; bytes past the terminator
// may be looked at but never decide.
template <unsigned char... Set>
XMLMIN_ALWAYS_INLINE const unsigned char *findFirst(const unsigned char *s,
                                                    const unsigned char *limit) {
    for (; limit - s >= Block::size; s += Block::size) {
        const Mask hits = Block::load(s).anyOf<Bytes<Set...>>();
        if (hits.any()) return s + hits.first();
    }
    while (((*s != Set) && ...)) ++s;
    return s;
}

// The first space followed by the byte first at or after s, or the terminator
// when it comes before such a pair. The questions are combined before they
// become a mask, one mask per block: the first set lane is the answer, a
// pair after the terminator never is.
XMLMIN_ALWAYS_INLINE const unsigned char *
findPair(const unsigned char *s, const unsigned char *limit, unsigned char first) {
    for (; limit - s >= Block::size + 1; s += Block::size) {
        const Block here = Block::load(s);
        const Mask stops =
            ((here.lanesOf(' ') & Block::load(s + 1).lanesOf(first)) | here.lanesOf(0)).mask();
        if (stops.any()) return s + stops.first();
    }
    while (*s != 0 && (s[0] != ' ' || s[1] != first)) ++s;
    return s;
}

// findPair where candidates are cheaper. The candidates of a pair may hold
// none (a "!", one above the space, right after a space), so the bytes of
// each first candidate are looked at before it is taken.
XMLMIN_ALWAYS_INLINE const unsigned char *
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
// match, or a null pointer. Only the space separates words, and the tag name
// before the first space is none. A word that begins with another character
// only sends the search on to the next space, so it looks only at pairs of a
// space and the name's first character; after a partial match it goes on
// from the first character that differed, as a walk word by word does.
XMLMIN_ALWAYS_INLINE const unsigned char *
findName(const unsigned char *s, const unsigned char *limit, const unsigned char *sought) {
    const unsigned char first = sought[0];
    for (;;) {
        if constexpr (Block::kCandidatesCheaper) {
            s = findPairByCandidates(s, limit, first);
        } else {
            s = findPair(s, limit, first);
        }
        if (*s == 0) return nullptr;
        // s is a space and the word after it begins like the name.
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

// The attribute span of the value of the attribute named sought in the tag's
// text at buf, whose bytes end before limit, or 0 when it counts as absent.
XMLMIN_ALWAYS_INLINE int32_t locate(const unsigned char *buf, const unsigned char *limit,
                                    const unsigned char *sought) {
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

} // namespace xmlmin

#endif
