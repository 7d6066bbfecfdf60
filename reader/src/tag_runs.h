// The plain runs of a tag: the bytes from one rule's byte to the next, copied
// as whole blocks where the block type allows. Pure functions of the bytes,
// (p, end, out, quote, rules) -> Run, inline for the tag scan. The rule set is
// a constant at every call, so that each inlined run is its rule set's alone;
// a plain parameter rather than a template one, which would change the order
// in which the compiler takes these functions up, and with it what it inlines
// into the item loop. Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_TAG_RUNS_H
#define XMLMIN_TAG_RUNS_H

#include "byte_classes.h"
#include "scan_rules.h"

namespace xmlmin {

// The bytes that a rule of the scanner looks at in a tag that is no
// declaration: quotes (quoted runs), ">" outside quoted runs (completion),
// and the line breaks and blanks that the rules change. The reader's own
// rules fold line breaks, inside quoted runs and outside; standard reading
// turns a carriage return into a line feed everywhere, and stores a quoted
// run's tabs and line feeds as spaces. Everything else is stored as it comes.
// Beside the quotes, breaks stop a run everywhere, outside stops one outside
// quoted runs and inside stops one inside.
struct TagStops {
    unsigned breaks, outside, inside, all;
};
constexpr TagStops tagStops(Rules rules) {
    const unsigned breaks = rules == Rules::Own ? kLineBreak : kReturn;
    const unsigned inside = rules == Rules::Own ? kLineBreak : kLineBreak | kTab;
    return {breaks, kTagEnd | breaks, inside, kQuote | kTagEnd | breaks | inside};
}
constexpr TagStops kOwnStops = tagStops(Rules::Own);
constexpr TagStops kStandardStops = tagStops(Rules::Standard);
// The byte classes that the block questions of a run ask for, by name.
constexpr unsigned kOwnOutsideEvents = kOwnStops.outside | kQuote;
constexpr unsigned kStandardOutsideEvents = kStandardStops.outside | kQuote;
constexpr unsigned kOwnInside = kOwnStops.inside;
constexpr unsigned kStandardInside = kStandardStops.inside;
constexpr unsigned kOwnBlockStops = kOwnStops.outside | kOwnStops.inside;

// Where a run stopped, and the quote character of the quoted run open there,
// or 0. The quote goes in and out as a value of its own, so the stores into
// buf cannot change it and it stays in a register.
struct Run {
    const unsigned char *stop;
    int quote;
};

// Where the bytes that the rules look at stand in one block. Under the
// reader's own rules closers holds the ">" and breaks the line breaks, which
// stop a run inside quoted runs and outside; under standard reading closers
// holds what stops a run outside quoted runs (">" and carriage returns) and
// breaks what stops one inside (carriage returns, line feeds and tabs).
struct TagBlock {
    // stops: the lanes that hold a byte of the rule set's outside or inside
    // stops.
    TagBlock(const Block &block, Mask stops, Rules rules)
        : doubles(block.eq('"')), singles(block.eq('\'')),
          closers(rules == Rules::Own ? block.eq('>') : block.eq('>') | block.eq('\r')),
          breaks(rules == Rules::Own ? stops & ~closers : stops & ~block.eq('>')) {}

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
// the other. Out of line with everything by value, and static, a copy for
// each rule set: the blocks that need it are few, and the item loop keeps
// its registers.
XMLMIN_ALWAYS_INLINE BlockRun takeRuns(const TagBlock &m, int quote, Rules rules) {
    Mask rest = Mask::all(); // the lanes not passed yet
    for (;;) {
        if (quote == 0) {
            // The first quote opens a run, unless a stop comes first.
            const Mask opens = (m.doubles | m.singles) & rest;
            const Mask outside = rules == Rules::Own ? m.closers | m.breaks : m.closers;
            const Mask stops = outside & rest & opens.before();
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
static XMLMIN_RARE BlockRun takeByRuns(const TagBlock m, int quote) {
    return takeRuns(m, quote, Rules::Own);
}
static XMLMIN_RARE BlockRun takeByRunsStandard(const TagBlock m, int quote) {
    return takeRuns(m, quote, Rules::Standard);
}

// The rules one byte at a time, for the last bytes of a run, fewer than a
// block, from the quoted run that quote opened.
XMLMIN_ALWAYS_INLINE Run copyRunByBytes(const unsigned char *p, const unsigned char *end, char *out,
                                        int quote, Rules rules) {
    const TagStops stops = tagStops(rules);
    for (; p < end; ++p, ++out) {
        const unsigned c = *p;
        if (isIn(c, stops.all)) {
            if (isIn(c, stops.breaks)) break;
            if (quote == 0) {
                if (c == '>') break;
                // Standard reading stores a line feed or tab outside quoted runs.
                if (rules == Rules::Own || isIn(c, kQuote)) quote = static_cast<int>(c);
            } else if (static_cast<int>(c) == quote) {
                quote = 0;
            } else if (rules == Rules::Standard && isIn(c, stops.inside)) {
                break;
            }
        }
        *out = static_cast<char>(c);
    }
    return {p, quote};
}

// The run from event to event, where candidates are cheaper: whole blocks are
// stored up to the first candidate of an event of the current state (outside
// a quoted run a quote or a stop of outside; inside, its own quote or a stop
// of inside), whose byte then takes its rule. buf has room for every block
// stored.
inline Run copyRunByEvents(const unsigned char *p, const unsigned char *end, char *out, int quote,
                           Rules rules) {
    if (end - p < Block::size) return copyRunByBytes(p, end, out, quote, rules);
    const unsigned char *const last = end - Block::size; // where the last whole block begins
    unsigned open = static_cast<unsigned>(quote);        // the open run's quote, or 0
    for (;;) {
        if (open == 0) {
            p = copyUntil<Block>(p, last, out, [rules](const Block &block) {
                return rules == Rules::Own ? block.mayHoldAnyOf<Class<kOwnOutsideEvents>>()
                                           : block.mayHoldAnyOf<Class<kStandardOutsideEvents>>();
            });
            if (p > last) break;
            const unsigned c = *p;
            if (isIn(c, kQuote)) {
                open = c;
            } else if (isIn(c, tagStops(rules).outside)) {
                return {p, 0};
            }
        } else {
            p = copyUntil<Block>(p, last, out, [open, rules](const Block &block) {
                const auto own = static_cast<unsigned char>(open);
                return rules == Rules::Own ? block.mayHoldAnyOf<Class<kOwnInside>>(own)
                                           : block.mayHoldAnyOf<Class<kStandardInside>>(own);
            });
            if (p > last) break;
            const unsigned c = *p;
            if (c == open) {
                open = 0;
            } else if (isIn(c, tagStops(rules).inside)) {
                return {p, static_cast<int>(open)};
            }
        }
        *out++ = static_cast<char>(*p++);
    }
    return copyRunByBytes(p, end, out, static_cast<int>(open), rules);
}

// The run block by block, where exact questions are as cheap: each block is
// stored whole (buf has room for it) and decided whole, by the masks of all
// the bytes that the rules look at. Whether a block of short values holds a
// quote, or both kinds, is a coin flip, so the quoted runs through a block
// are found without a branch on them (Mask::TwoRuns); only a quote of one
// kind inside a run of the other (as in  a = " ' " ) sends the block run by
// run. Under standard reading a block's stops but a quoted ">" all end its
// part of the run: the tabs and line feeds outside quoted runs, which the
// rules store as they come, are as rare in a tag as the other control
// characters and take the rules one by one as those do.
XMLMIN_ALWAYS_INLINE Run copyRunByBlocks(const unsigned char *p, const unsigned char *end,
                                         char *out, int quote, Rules rules) {
    Mask::TwoRuns open = quotedRuns(quote);
    if (end - p >= Block::size) {
        const unsigned char *const last = end - Block::size; // where the last whole block begins
        do {
            const Block block = Block::load(p);
            block.storeTo(out);
            // Most blocks of a long tag hold neither kind of stop. Under
            // standard reading they are ">" and the bytes up to the carriage
            // return: the other control characters, rare in a tag, take the
            // rules one by one, which store them as they come.
            const Mask stops = rules == Rules::Own
                                   ? block.anyOf<Class<kOwnBlockStops>>()
                                   : (block.lanesAtMost('\r') | block.lanesOf('>')).mask();
            const Mask::TwoRuns::Through runs = open.through(block.eq('"'), block.eq('\''));
            if (!runs.crossed()) {
                if (stops.any()) {
                    const Mask closers = block.eq('>');
                    const Mask taken = rules == Rules::Own
                                           ? (closers & ~runs.inside()) | (stops & ~closers)
                                           : stops & ~(closers & runs.inside());
                    // A stop is no quote, so the runs are open at it as after the byte before.
                    if (taken.any())
                        return {p + taken.first(), quoteOf(runs.whichAt(taken.first()))};
                }
                open.pass(runs);
            } else {
                // Loaded again: the few blocks that come here keep the others
                // from holding the block beside its masks.
                const TagBlock masks(Block::load(p), stops, rules);
                const int before = quoteOf(open.which());
                const BlockRun byRuns = rules == Rules::Own ? takeByRuns(masks, before)
                                                            : takeByRunsStandard(masks, before);
                if (byRuns.lanes < Mask::kLanes) return {p + byRuns.lanes, byRuns.quote};
                open = quotedRuns(byRuns.quote);
            }
            p += Block::size;
            out += Block::size;
        } while (p <= last);
    }
    return copyRunByBytes(p, end, out, quoteOf(open.which()), rules);
}

// Copies bytes from p to out up to end, opening and closing quoted runs on the
// way from the one that quote opened, and stops before a byte that a rule
// changes (TagStops) or a ">" outside quoted runs. Each body takes the
// strategy that suits it.
XMLMIN_ALWAYS_INLINE Run copyRun(const unsigned char *p, const unsigned char *end, char *out,
                                 int quote, Rules rules) {
    if constexpr (Block::kCandidatesCheaper) {
        return copyRunByEvents(p, end, out, quote, rules);
    } else {
        return copyRunByBlocks(p, end, out, quote, rules);
    }
}

} // namespace xmlmin

#endif
