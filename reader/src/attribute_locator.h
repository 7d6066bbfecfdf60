// The attribute locator: where a named attribute's value stands in the text
// of the current tag, found by block searches. Inline for XML_attribute.
// Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_ATTRIBUTE_LOCATOR_H
#define XMLMIN_ATTRIBUTE_LOCATOR_H

#include "block.h"
#include "byte_classes.h"
#include "internal.h"
#include "scan_rules.h"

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

// Standard reading: the first byte of white space (tab, line feed, carriage
// return or space) followed by the byte first at or after s, or the
// terminator when it comes before such a pair. The block questions give the
// lanes that may hold such a pair: where exact questions are as cheap, a byte up to
// the space followed by first, which white space is, and so are the other
// control characters, rare in a tag; where candidates are cheaper, the candidate
// questions of findPairByCandidates. Each first lane is looked at before it is taken.
XMLMIN_ALWAYS_INLINE const unsigned char *
findWhitePair(const unsigned char *s, const unsigned char *limit, unsigned char first) {
    const auto isPair = [first](const unsigned char *at) {
        return isIn(at[0], kWhite) && at[1] == first;
    };
    if (limit - s > Block::size) {
        // The last block that fits before limit with the one a byte after it.
        const unsigned char *const last = limit - Block::size - 1;
        while (s <= last) {
            const Block here = Block::load(s);
            const Block next = Block::load(s + 1);
            Mask stops;
            if constexpr (Block::kCandidatesCheaper) {
                stops = (here.mayHoldAnyOf<Class<kWhite>>() & next.mayLanesOf(first).mask()) |
                        here.mayLanesOf(0).mask();
            } else {
                stops = ((here.lanesAtMost(' ') & next.lanesOf(first)) | here.lanesOf(0)).mask();
            }
            if (stops.none()) {
                s += Block::size;
            } else {
                s += stops.first();
                if (*s == 0 || isPair(s)) return s;
                ++s;
            }
        }
    }
    while (*s != 0 && !isPair(s)) ++s;
    return s;
}

// Where a walk over the text stands, and the quote of the quoted run open
// there, or 0.
struct QuoteWalk {
    const unsigned char *at;
    unsigned quote;
};

// The quote bytes as numbers, for the quote state's arithmetic.
constexpr unsigned kDoubleQuote = 0x22; // "
constexpr unsigned kSingleQuote = 0x27; // '

// The quote open after a block's quotes of both kinds (doubles, singles),
// from the one open before it: one quoted run after the other. Outside a run
// the first quote of either kind opens one; inside, only its own closes it.
template <class M> unsigned quoteAfterQuotes(M doubles, M singles, unsigned quote) {
    // Quotes of one kind at most, counting the open run's own: an odd number
    // of them opens or closes one run. A run of the other kind stays open.
    if (singles.none() || doubles.none()) {
        const unsigned kind = singles.none() ? kDoubleQuote : kSingleQuote;
        if (quote != 0 && quote != kind) return quote;
        return (doubles | singles).oddCount() ? quote ^ kind : quote;
    }
    M rest = M::all(); // the lanes not passed yet
    for (;;) {
        if (quote == 0) {
            const M opens = (doubles | singles) & rest;
            if (opens.none()) return 0;
            quote = doubles.has(opens.first()) ? kDoubleQuote : kSingleQuote;
            rest = opens.after();
        } else {
            const M closes = (quote == '"' ? doubles : singles) & rest;
            if (closes.none()) return quote;
            quote = 0;
            rest = closes.after();
        }
    }
}

// Walks on to `to`, which the terminator does not come before, opening and
// closing quoted runs on the way: block by block where a whole block fits
// before limit, the lanes of the last one from `to` on left out.
inline void walkTo(QuoteWalk &walk, const unsigned char *to, const unsigned char *limit) {
    const unsigned char *p = walk.at;
    unsigned quote = walk.quote;
    // Most ways to the first attributes hold no quote: one narrow block says so.
    if (to - p <= Block::size && limit - p >= Block::size) {
        const Block block = Block::load(p);
        const Mask lanes = Mask::firstLanes(static_cast<unsigned>(to - p));
        if (((block.eq('"') | block.eq('\'')) & lanes).none()) {
            walk.at = to;
            return;
        }
    }
    for (; p < to && limit - p >= WideBlock::size; p += WideBlock::size) {
        const WideBlock block = WideBlock::load(p);
        WideMask doubles = block.eq('"');
        WideMask singles = block.eq('\'');
        if (to - p < WideBlock::size) {
            const WideMask lanes = WideMask::firstLanes(static_cast<unsigned>(to - p));
            doubles = doubles & lanes;
            singles = singles & lanes;
        }
        if ((doubles | singles).any()) quote = quoteAfterQuotes(doubles, singles, quote);
    }
    for (; p < to; ++p) {
        const unsigned c = *p;
        if (quote == 0 ? isIn(c, kQuote) : c == quote) quote ^= c;
    }
    walk = {to, quote};
}

// Finds the sought name among the words of the text as standard reading has
// them: a candidate begins after each byte of white space outside quoted
// runs, so the tag name is never one and a name inside a quoted value is
// never found. Returns one past the match, or a null pointer. The search
// looks only at pairs of white space and the name's first character, as
// findName does, and walks the quoted runs up to a candidate only once the
// name matches there; a candidate inside a quoted run sends the search on
// past the run's end.
inline const unsigned char *findNameOutsideValues(const unsigned char *buf,
                                                  const unsigned char *limit,
                                                  const unsigned char *sought) {
    const unsigned char first = sought[0];
    QuoteWalk walk{buf, 0};
    const unsigned char *s = buf;
    for (;;) {
        s = findWhitePair(s, limit, first);
        if (*s == 0) return nullptr;
        // s is white space and the candidate after it begins like the name.
        const unsigned char *q = sought + 1;
        const unsigned char *c = s + 2;
        unsigned want;
        while ((want = *q) != 0 && *c == want) {
            ++q;
            ++c;
        }
        if (want != 0 || (*c != '=' && !isIn(*c, kWhite))) {
            ++s; // the next pair may begin inside the candidate
            continue;
        }
        walkTo(walk, s, limit);
        if (walk.quote == 0) return c;
        // The run's own quote closes it; no terminator comes before s.
        const unsigned char *close =
            walk.quote == '"' ? findFirst<'"', 0>(s, limit) : findFirst<'\'', 0>(s, limit);
        if (*close == 0) return nullptr;
        s = close + 1;
        walk = {s, 0};
    }
}

// The attribute span of the value of the attribute named sought in the tag's
// text at buf, whose bytes end before limit, by the rules of R, or 0 when it
// counts as absent.
template <Rules R>
XMLMIN_ALWAYS_INLINE int32_t locate(const unsigned char *buf, const unsigned char *limit,
                                    const unsigned char *sought) {
    if (sought[0] == 0) return 0;

    const unsigned char *matchEnd =
        R == Rules::Own ? findName(buf, limit, sought) : findNameOutsideValues(buf, limit, sought);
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
