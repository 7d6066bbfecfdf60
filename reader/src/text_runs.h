// The runs of a text: its bytes up to the next "<" or ">", stored by the
// text's rules, as whole blocks where the block type allows. Inline for the
// text scan. Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_TEXT_RUNS_H
#define XMLMIN_TEXT_RUNS_H

#include "byte_classes.h"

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

// One byte of a text that is not blank, stored at out by its rule: a
// carriage return is a line feed, and line feeds with nothing between them
// fold into one. False for a "<" or ">", which ends the text unstored.
XMLMIN_ALWAYS_INLINE bool takeByte(unsigned c, char *&out, const char *buf) {
    if (isIn(c, kMarkup)) return false;
    if (!isIn(c, kLineBreak)) {
        *out++ = static_cast<char>(c);
    } else if (out == buf || out[-1] != '\n') {
        *out++ = '\n';
    }
    return true;
}

// The rest of a text that is not blank, from event to event, where
// candidates are cheaper: whole blocks are stored up to the first candidate
// of a "<", a ">" or a line break, whose byte, as each of the last few bytes,
// then takes its rule. Returns where it stopped: before a "<" or ">", or at end.
XMLMIN_ALWAYS_INLINE const unsigned char *
takeRunByEvents(const unsigned char *p, const unsigned char *end, TextScan &scan) {
    char *out = scan.buf + scan.count;
    if (end - p >= WideBlock::size) {
        const unsigned char *const last = end - WideBlock::size; // the last whole block
        for (;;) {
            p = copyUntil<WideBlock>(p, last, out, [](const WideBlock &block) {
                return block.mayHoldAnyOf<Class<kMarkup | kLineBreak>>();
            });
            if (p > last) break;
            if (!takeByte(*p, out, scan.buf)) {
                scan.count = static_cast<int32_t>(out - scan.buf);
                return p;
            }
            ++p;
        }
    }
    while (p < end && takeByte(*p, out, scan.buf)) ++p;
    scan.count = static_cast<int32_t>(out - scan.buf);
    return p;
}

// Takes bytes from p into buf up to end and stops before a "<" or ">".
// Returns where it stopped. Whole blocks are stored whole: a folded line feed
// stores less than it reads, so buf has room for each. Static, so that the
// text scan inlines it as one of its own.
static inline const unsigned char *takeRun(const unsigned char *p, const unsigned char *end,
                                           TextScan &scan) {
    while (end - p >= WideBlock::size) {
        // Where candidates are cheaper, a text known not to be blank goes on
        // by its events.
        if constexpr (WideBlock::kCandidatesCheaper) {
            if (scan.blank == 0) return takeRunByEvents(p, end, scan);
        }
        const WideBlock block = WideBlock::load(p);
        block.storeTo(scan.buf + scan.count);
        WideMask stops = block.anyOf<Class<kMarkup | kLineBreak>>();
        if (stops.any()) {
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
        if (isIn(*p, kMarkup)) return p;
        scan.lineBreak();
        ++p;
    }
    for (; p < end; ++p) {
        const unsigned c = *p;
        if (isIn(c, kMarkup)) break;
        if (isIn(c, kLineBreak)) {
            scan.lineBreak();
            continue;
        }
        if (!isIn(c, kWhite)) scan.blank = 0;
        scan.buf[scan.count++] = static_cast<char>(c);
    }
    return p;
}

} // namespace xmlmin

#endif
