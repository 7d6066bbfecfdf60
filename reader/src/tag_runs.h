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

    // Quotes of one kind at most, counting the open run's own.
    bool oneKindOfQuote(int quote) const {
        if (quote == 0) return doubles.none() || singles.none();
        return (quote == '"' ? singles : doubles).none();
    }

    Mask doubles, singles, closers, breaks;
};

// A block that holds no stop of the rule set: nothing in it stops the run, so
// only the open quoted run after it matters. With quotes of one kind, an
// odd number of them opens or closes one run. With both, each kind's prefix
// parity marks the lanes inside its runs, taking every quote of that kind
// for an opening or closing one; that is the truth as long as no quote of
// the other kind falls inside such a run (as in  a = " ' "  it would): then
// the runs do not overlap and follow one another as the rules have them.
// Returns false when they overlap; the block is then taken run by run.
XMLMIN_ALWAYS_INLINE bool passesWhole(const Block &block, int &quote) {
    const Mask doubles = block.eq('"');
    const Mask singles = block.eq('\'');
    if (quote == 0 ? (doubles.none() || singles.none())
                   : (quote == '"' ? singles : doubles).none()) {
        if ((doubles | singles).oddCount()) quote = quote != 0 ? 0 : doubles.any() ? '"' : '\'';
        return true;
    }
    const Mask parity = doubles.prefixParity();
    const Mask inDoubles = quote == '"' ? ~parity : parity;
    const Mask inSingles = quote == '\'' ? ~singles.prefixParity() : singles.prefixParity();
    if ((inDoubles & singles).any() || (inSingles & doubles).any()) return false;
    const unsigned last = Mask::kLanes - 1;
    quote = inDoubles.has(last) ? int{'"'} : inSingles.has(last) ? int{'\''} : 0;
    return true;
}

// Blocks whose quotes are all of one kind. The prefix parity of the quote
// mask tells after which bytes a quoted run is open, so the whole block is
// decided at once. For the block
//     lanes   0 1 2 3 4 5 6 7
//     bytes   a   x = ' > ' >
// the quotes are lanes 4 and 6, and their prefix parity sets lanes 4 and 5:
// after byte 4 a run is open and after byte 6 it is closed again. So the
// ">" in lane 5 is inside the run and the one in lane 7 closes the tag. A run
// open before the block inverts the parity. Under standard reading a tab or
// line feed stops the run only where a run is open. Returns the bytes taken.
XMLMIN_ALWAYS_INLINE unsigned takeByParity(const TagBlock &m, int &quote, Rules rules) {
    const Mask quotes = m.doubles | m.singles;
    const Mask parity = quotes.prefixParity();
    const Mask open = quote != 0 ? ~parity : parity;
    const Mask stops = rules == Rules::Own ? (m.closers & ~open) | m.breaks
                                           : (m.closers & ~open) | (m.breaks & open);
    // A stop is no quote, so the run is open at it as after the byte before.
    const unsigned last = stops.none() ? Mask::kLanes - 1 : stops.first();
    if (quotes.any()) quote = open.has(last) ? (m.doubles.any() ? '"' : '\'') : 0;
    return stops.none() ? Mask::kLanes : last;
}

// Blocks with quotes of both kinds: one quoted run after the other. Outside a
// run the first quote of either kind opens one, unless a stop of outside
// comes first; inside, only the run's own quote closes it, unless a stop of
// inside comes first. Returns the bytes taken and the quote open after them.
// Out of line and given everything by value: the blocks that need it are
// few, and the others then keep their masks in registers. Static, so that
// the compiler knows the registers this copy uses at each call; a copy for
// each rule set.
struct Taken {
    unsigned count;
    int quote;
};
XMLMIN_ALWAYS_INLINE Taken takeRuns(const TagBlock &m, int quote, Rules rules) {
    Mask rest = Mask::all(); // the lanes not passed yet
    for (;;) {
        if (quote == 0) {
            const Mask opens = (m.doubles | m.singles) & rest;
            const Mask outside = rules == Rules::Own ? m.closers | m.breaks : m.closers;
            const Mask stops = outside & rest & opens.before();
            if (stops.any()) return {stops.first(), quote};
            if (opens.none()) return {Mask::kLanes, quote};
            quote = m.doubles.has(opens.first()) ? int{'"'} : int{'\''};
            rest = opens.after();
        } else {
            const Mask closes = (quote == '"' ? m.doubles : m.singles) & rest;
            const Mask stops = m.breaks & rest & closes.before();
            if (stops.any()) return {stops.first(), quote};
            if (closes.none()) return {Mask::kLanes, quote};
            quote = 0;
            rest = closes.after();
        }
    }
}
static XMLMIN_RARE Taken takeByRuns(const TagBlock m, int quote) {
    return takeRuns(m, quote, Rules::Own);
}
static XMLMIN_RARE Taken takeByRunsStandard(const TagBlock m, int quote) {
    return takeRuns(m, quote, Rules::Standard);
}

// Where a run stopped, and the quote character of the quoted run open there,
// or 0. The quote goes in and out as a value of its own, so the stores into
// buf cannot change it and it stays in a register.
struct Run {
    const unsigned char *stop;
    int quote;
};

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

// The run from event to event, where comparisons are dear: whole blocks are
// stored for as long as none may hold a byte that the rules look at in the
// state the run is in (outside quoted runs a quote or a stop of outside;
// inside one its own quote or a stop of inside). A block of a long tag holds
// about one such byte, so the cheap question is asked once per block, and
// again from the byte after each one it finds, which takes its rule here (a
// control character that no rule looks at, which it may find as well, is
// stored as it comes). buf has room for every block stored, and bytes
// stored past the stop are overwritten later.
inline Run copyRunByEvents(const unsigned char *p, const unsigned char *end, char *out, int quote,
                           Rules rules) {
    if (end - p < Block::size) return copyRunByBytes(p, end, out, quote, rules);
    const unsigned char *const last = end - Block::size; // where the last whole block begins
    unsigned open = static_cast<unsigned>(quote);        // the open run's quote, or 0
    for (;;) {
        if (open == 0) {
            p = copyUntil<Block>(p, last, out, [rules](const Block &block) {
                return rules == Rules::Own
                           ? block.mayHoldAnyOf<Class<kOwnStops.outside | kQuote>>()
                           : block.mayHoldAnyOf<Class<kStandardStops.outside | kQuote>>();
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
                return rules == Rules::Own ? block.mayHoldAnyOf<Class<kOwnStops.inside>>(own)
                                           : block.mayHoldAnyOf<Class<kStandardStops.inside>>(own);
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

// The run block by block, where comparisons are cheap: each block is decided
// whole, by the masks of all the bytes that the rules look at. Whole blocks
// go first, each stored whole: buf has room for it, and bytes stored past
// the stop are overwritten later.
XMLMIN_ALWAYS_INLINE Run copyRunByBlocks(const unsigned char *p, const unsigned char *end,
                                         char *out, int quote, Rules rules) {
    for (; end - p >= Block::size; p += Block::size, out += Block::size) {
        const Block block = Block::load(p);
        block.storeTo(out);
        // Most blocks of a long tag hold neither kind of stop. Under standard
        // reading they are ">" and bytes up to the carriage return, which the
        // control characters other than tabs and line breaks are too: rare
        // in a tag, they take the rules one by one, which store them as they
        // come.
        const Mask stops = rules == Rules::Own
                               ? block.anyOf<Class<kOwnStops.outside | kOwnStops.inside>>()
                               : (block.lanesAtMost('\r') | block.lanesOf('>')).mask();
        if (stops.none() && passesWhole(block, quote)) continue;
        const TagBlock masks(block, stops, rules);
        unsigned taken;
        if (masks.oneKindOfQuote(quote)) {
            taken = takeByParity(masks, quote, rules);
        } else {
            const Taken runs =
                rules == Rules::Own ? takeByRuns(masks, quote) : takeByRunsStandard(masks, quote);
            taken = runs.count;
            quote = runs.quote;
        }
        if (taken < Mask::kLanes) return {p + taken, quote};
    }
    return copyRunByBytes(p, end, out, quote, rules);
}

// Copies bytes from p to out up to end, opening and closing quoted runs on the
// way from the one that quote opened, and stops before a byte that a rule
// changes (TagStops) or a ">" outside quoted runs. Each body of the block type
// takes the strategy that suits it; the other one goes unused there.
XMLMIN_ALWAYS_INLINE Run copyRun(const unsigned char *p, const unsigned char *end, char *out,
                                 int quote, Rules rules) {
    if constexpr (Block::kDearComparisons) {
        return copyRunByEvents(p, end, out, quote, rules);
    } else {
        return copyRunByBlocks(p, end, out, quote, rules);
    }
}

} // namespace xmlmin

#endif
