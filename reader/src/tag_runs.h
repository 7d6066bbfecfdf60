// The plain runs of a tag: the bytes from one rule's byte to the next, copied
// as whole blocks where the block type allows. Pure functions of the bytes,
// (p, end, out, quote) -> Run, inline for the tag scan. Shared by the reader's
// own sources only; never installed.
#ifndef XMLMIN_TAG_RUNS_H
#define XMLMIN_TAG_RUNS_H

#include "byte_classes.h"

namespace xmlmin {

// The bytes that a rule of the scanner looks at in a tag that is no
// declaration: line breaks (folding), ">" (completion) and quotes (quoted
// runs). Everything else is stored as it comes.
constexpr unsigned kRuleBytes = kLineBreak | kTagEnd | kQuote;

// Where a run stopped, and the quote character of the quoted run open there,
// or 0. The quote goes in and out as a value of its own, so the stores into
// buf cannot change it and it stays in a register.
struct Run {
    const unsigned char *stop;
    int quote;
};

// Where the bytes that the rules look at stand in one block.
struct TagBlock {
    // stops: the lanes that hold a ">" or a line break.
    TagBlock(const Block &block, Mask stops)
        : doubles(block.eq('"')), singles(block.eq('\'')), closers(block.eq('>')),
          breaks(stops & ~closers) {}

    Mask doubles, singles, closers, breaks;
};

// The quoted runs of double quotes, the first kind of Mask::TwoRuns, and of
// single quotes, the second.
inline Mask::TwoRuns quotedRuns(int quote) {
    return Mask::TwoRuns(quote == '"' ? 1u : quote == '\'' ? 2u : 0u);
}
inline int quoteOf(unsigned which) { return which == 0 ? 0 : which == 1 ? int{'"'} : int{'\''}; }

// The part of a run in one block.
struct BlockRun {
    unsigned lanes; // the lanes of the block that the run takes
    int quote;      // the quote open after them
};

// The run through a block with quotes of both kinds, one quoted run after
// the other. Out of line with everything by value, and static: the blocks
// that need it are few, and the item loop keeps its registers.
static XMLMIN_RARE BlockRun takeByRuns(const TagBlock m, int quote) {
    Mask rest = Mask::all(); // the lanes not passed yet
    for (;;) {
        if (quote == 0) {
            // The first quote opens a run, unless a stop comes first.
            const Mask opens = (m.doubles | m.singles) & rest;
            const Mask stops = (m.closers | m.breaks) & rest & opens.before();
            if (stops.any()) return {stops.first(), quote};
            if (opens.none()) return {Mask::kLanes, quote};
            quote = m.doubles.has(opens.first()) ? int{'"'} : int{'\''};
            rest = opens.after();
        } else {
            // Only the run's own quote closes it, unless a line break comes first.
            const Mask closes = (quote == '"' ? m.doubles : m.singles) & rest;
            const Mask stops = m.breaks & rest & closes.before();
            if (stops.any()) return {stops.first(), quote};
            if (closes.none()) return {Mask::kLanes, quote};
            quote = 0;
            rest = closes.after();
        }
    }
}

// The rules one byte at a time, for the last bytes of a run, fewer than a
// block, from the quoted run that quote opened.
XMLMIN_ALWAYS_INLINE Run copyRunByBytes(const unsigned char *p, const unsigned char *end, char *out,
                                        int quote) {
    for (; p < end; ++p, ++out) {
        const unsigned c = *p;
        if (isIn(c, kRuleBytes)) {
            if (isIn(c, kLineBreak)) break;
            if (quote == 0) {
                if (c == '>') break;
                quote = static_cast<int>(c);
            } else if (static_cast<int>(c) == quote) {
                quote = 0;
            }
        }
        *out = static_cast<char>(c);
    }
    return {p, quote};
}

// The run from event to event, where candidates are cheaper: whole blocks are
// stored up to the first candidate of an event of the current state (outside
// a quoted run a quote, a ">" or a line break; inside, its own quote or a line
// break), whose byte then takes its rule. buf has room for every block stored.
inline Run copyRunByEvents(const unsigned char *p, const unsigned char *end, char *out, int quote) {
    if (end - p < Block::size) return copyRunByBytes(p, end, out, quote);
    const unsigned char *const last = end - Block::size; // where the last whole block begins
    unsigned open = static_cast<unsigned>(quote);        // the open run's quote, or 0
    for (;;) {
        if (open == 0) {
            p = copyUntil<Block>(p, last, out, [](const Block &block) {
                return block.mayHoldAnyOf<Class<kRuleBytes>>();
            });
            if (p > last) break;
            const unsigned c = *p;
            if (isIn(c, kQuote)) {
                open = c;
            } else if (isIn(c, kTagEnd | kLineBreak)) {
                return {p, 0};
            }
        } else {
            p = copyUntil<Block>(p, last, out, [open](const Block &block) {
                return block.mayHoldAnyOf<Class<kLineBreak>>(static_cast<unsigned char>(open));
            });
            if (p > last) break;
            const unsigned c = *p;
            if (c == open) {
                open = 0;
            } else if (isIn(c, kLineBreak)) {
                return {p, static_cast<int>(open)};
            }
        }
        *out++ = static_cast<char>(*p++);
    }
    return copyRunByBytes(p, end, out, static_cast<int>(open));
}

// The run block by block, where exact questions are as cheap: each block is
// stored whole (buf has room for it) and decided whole, by the masks of all
// the bytes that the rules look at. Whether a block of short values holds a
// quote, or both kinds, is a coin flip, so the quoted runs through a block
// are found without a branch on them (Mask::TwoRuns); only a quote of one
// kind inside a run of the other (as in  a = " ' " ) sends the block run by
// run.
XMLMIN_ALWAYS_INLINE Run copyRunByBlocks(const unsigned char *p, const unsigned char *end,
                                         char *out, int quote) {
    Mask::TwoRuns open = quotedRuns(quote);
    if (end - p >= Block::size) {
        const unsigned char *const last = end - Block::size; // where the last whole block begins
        do {
            const Block block = Block::load(p);
            block.storeTo(out);
            const Mask stops = block.anyOf<Class<kTagEnd | kLineBreak>>();
            const Mask::TwoRuns::Through runs = open.through(block.eq('"'), block.eq('\''));
            if (!runs.crossed()) {
                // Most blocks of a long tag hold neither kind of stop.
                if (stops.any()) {
                    const Mask closers = block.eq('>');
                    const Mask taken = (closers & ~runs.inside()) | (stops & ~closers);
                    // A stop is no quote, so the runs are open at it as after the byte before.
                    if (taken.any())
                        return {p + taken.first(), quoteOf(runs.whichAt(taken.first()))};
                }
                open.pass(runs);
            } else {
                // Loaded again: the few blocks that come here keep the others
                // from holding the block beside its masks.
                const BlockRun byRuns =
                    takeByRuns(TagBlock(Block::load(p), stops), quoteOf(open.which()));
                if (byRuns.lanes < Mask::kLanes) return {p + byRuns.lanes, byRuns.quote};
                open = quotedRuns(byRuns.quote);
            }
            p += Block::size;
            out += Block::size;
        } while (p <= last);
    }
    return copyRunByBytes(p, end, out, quoteOf(open.which()));
}

// Copies bytes from p to out up to end, opening and closing quoted runs on the
// way from the one that quote opened, and stops before a line break or a ">"
// outside quoted runs. Each body takes the strategy that suits it.
XMLMIN_ALWAYS_INLINE Run copyRun(const unsigned char *p, const unsigned char *end, char *out,
                                 int quote) {
    if constexpr (Block::kCandidatesCheaper) {
        return copyRunByEvents(p, end, out, quote);
    } else {
        return copyRunByBlocks(p, end, out, quote);
    }
}

} // namespace xmlmin

#endif
