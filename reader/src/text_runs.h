// The runs of a text: its bytes up to the byte that ends it, stored by the
// rule set's rules, as whole blocks where the block type allows. Inline for the
// text scan. Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_TEXT_RUNS_H
#define XMLMIN_TEXT_RUNS_H

#include "byte_classes.h"
#include "scan_rules.h"

namespace xmlmin {

// One chunk's scan state.
struct TextScan {
    char *buf;
    int32_t limit;      // the most characters buf holds beside its terminator
    int32_t count = 0;  // characters stored so far
    unsigned blank = 1; // 1 while everything stored is white space

    // A carriage return is a line feed, and line feeds with nothing between
    // them fold into one.
    void lineBreak() {
        if (!lastIsLineFeed()) buf[count++] = '\n';
    }
    bool lastIsLineFeed() const { return count > 0 && buf[count - 1] == '\n'; }
};

// The bytes that end a text, and the line breaks that take a rule in one:
// under the reader's own rules a "<" or ">" ends it, a carriage return is a
// line feed and line feeds with nothing between them fold into one; under
// standard reading only a "<" ends it, and a carriage return is a line feed,
// with the line feed right after it taken along. A line feed stays then.
template <Rules R> struct TextStops {
    static constexpr unsigned kEnds = R == Rules::Own ? kMarkup : kTagStart;
    static constexpr unsigned kBreaks = R == Rules::Own ? kLineBreak : kReturn;
    static constexpr unsigned kAll = kEnds | kBreaks;
};

// Standard reading: the carriage return at p, stored at out as a line feed,
// and the line feed after it taken along. Returns the bytes taken, or 0 when
// the byte after it lies at end or beyond, where the rules take the pair
// from the stream.
XMLMIN_ALWAYS_INLINE ptrdiff_t takeReturn(const unsigned char *p, const unsigned char *end,
                                          char *&out) {
    if (end - p < 2) return 0;
    *out++ = '\n';
    return p[1] == '\n' ? 2 : 1;
}

// One byte of a text that is not blank, at p before end, stored at out by its
// rule (TextStops). Returns the bytes taken: 0 for a byte that ends the text,
// which stays unstored, or for a carriage return whose line feed may lie
// beyond end.
template <Rules R>
XMLMIN_ALWAYS_INLINE ptrdiff_t takeByte(const unsigned char *p, const unsigned char *end,
                                        char *&out, const char *buf) {
    const unsigned c = *p;
    if (isIn(c, TextStops<R>::kEnds)) return 0;
    if (!isIn(c, TextStops<R>::kBreaks)) {
        *out++ = static_cast<char>(c);
    } else if constexpr (R == Rules::Standard) {
        return takeReturn(p, end, out);
    } else if (out == buf || out[-1] != '\n') {
        *out++ = '\n';
    }
    return 1;
}

// The rest of a text that is not blank, from event to event, where
// candidates are cheaper: whole blocks are stored for as long as none may hold
// a byte of TextStops; the byte that stops them, and each of the last few
// bytes, takes its rule here. A line feed that follows a character other
// than a line feed, as most do, is stored as it is and the blocks go on after
// it. Returns where it stopped: before a byte that ends the text, before a
// carriage return that the rules take from the stream, or at end.
template <Rules R>
XMLMIN_ALWAYS_INLINE const unsigned char *
takeRunByEvents(const unsigned char *p, const unsigned char *end, TextScan &scan) {
    char *out = scan.buf + scan.count;
    if (end - p >= WideBlock::size) {
        const unsigned char *const last = end - WideBlock::size; // the last whole block
        for (;;) {
            p = copyUntil<WideBlock>(p, last, out, [](const WideBlock &block) {
                return block.mayHoldAnyOf<Class<TextStops<R>::kAll>>();
            });
            if (p > last) break;
            const ptrdiff_t taken = takeByte<R>(p, end, out, scan.buf);
            if (taken == 0) {
                scan.count = static_cast<int32_t>(out - scan.buf);
                return p;
            }
            p += taken;
        }
    }
    for (ptrdiff_t taken; p < end && (taken = takeByte<R>(p, end, out, scan.buf)) != 0;) p += taken;
    scan.count = static_cast<int32_t>(out - scan.buf);
    return p;
}

// Takes bytes from p into buf up to end and stops before a byte that ends the
// text (or a carriage return at its last byte, whose line feed the rules look
// for in the stream). Returns where it stopped. Whole blocks go first, each
// stored whole: a line break that takes a rule is handled on the way (a
// carriage return, or a line feed that folds into the one before it), and
// the rules only ever store less than they read, so buf has room for every
// whole block before end.
// Static, so that the text scan inlines it as one of its own.
template <Rules R>
static inline const unsigned char *takeRun(const unsigned char *p, const unsigned char *end,
                                           TextScan &scan) {
    using Stops = TextStops<R>;
    while (end - p >= WideBlock::size) {
        // Where candidates are cheaper, a text known not to be blank goes on
        // by its events.
        if constexpr (WideBlock::kCandidatesCheaper) {
            if (scan.blank == 0) return takeRunByEvents<R>(p, end, scan);
        }
        const WideBlock block = WideBlock::load(p);
        block.storeTo(scan.buf + scan.count);
        WideMask stops = block.anyOf<Class<Stops::kAll>>();
        if (R == Rules::Own && stops.any()) {
            // A line feed is plain white space unless it follows another one
            // and folds; a carriage return always needs turning into one.
            const WideMask feeds = block.eq('\n');
            const WideMask after = scan.lastIsLineFeed() ? WideMask::firstLanes(1) : WideMask();
            stops = (stops & ~feeds) | (feeds & (feeds.shiftedUp() | after));
        }
        const unsigned taken = stops.none() ? WideMask::kLanes : stops.first();
        // Once anything but white space has been stored, the text is not blank
        // whatever follows, so white space need not be looked for any more.
        if (scan.blank != 0 && (~block.anyOf<Class<kWhite>>() & WideMask::firstLanes(taken)).any())
            scan.blank = 0;
        p += taken;
        scan.count += static_cast<int32_t>(taken);
        if (stops.none()) continue;
        if (isIn(*p, Stops::kEnds)) return p;
        if constexpr (R == Rules::Own) {
            scan.lineBreak();
            ++p;
        } else {
            char *out = scan.buf + scan.count;
            const ptrdiff_t pair = takeReturn(p, end, out);
            if (pair == 0) return p;
            ++scan.count;
            p += pair;
        }
    }
    for (; p < end; ++p) {
        const unsigned c = *p;
        if (isIn(c, Stops::kEnds)) break;
        if (isIn(c, Stops::kBreaks)) {
            if constexpr (R == Rules::Own) {
                scan.lineBreak();
            } else {
                char *out = scan.buf + scan.count;
                const ptrdiff_t pair = takeReturn(p, end, out);
                if (pair == 0) break;
                ++scan.count;
                p += pair - 1;
            }
            continue;
        }
        if (!isIn(c, kWhite)) scan.blank = 0;
        scan.buf[scan.count++] = static_cast<char>(c);
    }
    return p;
}

} // namespace xmlmin

#endif
