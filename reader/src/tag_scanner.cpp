// The tag scanner: one tag, from the byte after its "<" to the ">" that closes
// it; and the stream driver, which runs it and the text scanner in one loop.
#include <stdlib.h>

#include "internal.h"
#include "stream_frames.h"
#include "text_scanner.h"

using namespace xmlmin;

namespace {

constexpr int32_t kTagCapacity = 64; // sizeof XMLmin::tag

// The bytes that a rule of the scanner looks at in a tag that is no
// declaration: line breaks (folding), ">" (completion) and quotes (quoted
// runs). Everything else is stored as it comes.
constexpr unsigned kRuleBytes = kLineBreak | kTagEnd | kQuote;

struct TagScan {
    explicit TagScan(XMLmin *r) : record(r), buf(r->buf), limit(r->bufSize - 1) {}

    XMLmin *record;
    char *buf;
    int32_t limit;     // the most characters buf holds beside its terminator
    int32_t count = 0; // characters stored so far
    int quote = 0;     // quote character of the open quoted run, or 0

    bool inQuote() const { return quote != 0; }
    // Every stored character counts against the capacity; false for one too
    // many, which ends the scan (see overflowed).
    [[nodiscard]] bool store(int c) {
        if (count >= limit) return false;
        buf[count++] = static_cast<char>(c);
        return true;
    }
    // Inside a declaration's subset or CDATA section, characters beyond the
    // capacity are passed over: such a tag is never delivered.
    void keep(int c) {
        if (c == '\n' && lastIsLineFeed()) return;
        if (count < limit) buf[count++] = static_cast<char>(c);
    }
    bool lastIsLineFeed() const { return count > 0 && buf[count - 1] == '\n'; }
    bool startsDeclaration() const { return count > 0 && buf[0] == '!'; }
    bool opensComment() const { return count == 2 && buf[0] == '!' && buf[1] == '-'; }
};

// ---- Plain runs ----

// Where the bytes that the rules look at stand in one block.
struct TagBlock {
    // stops: the lanes that hold a ">" or a line break.
    TagBlock(const Block &block, Mask stops)
        : doubles(block.eq('"')), singles(block.eq('\'')), closers(block.eq('>')),
          breaks(stops & ~closers) {}

    // Quotes of one kind at most, counting the open run's own.
    bool oneKindOfQuote(int quote) const {
        if (quote == 0) return doubles.none() || singles.none();
        return (quote == '"' ? singles : doubles).none();
    }

    Mask doubles, singles, closers, breaks;
};

// A block that holds no ">" and no line break: nothing in it stops the run,
// so only the open quoted run after it matters. With quotes of one kind, an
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
// open before the block inverts the parity. Returns the bytes taken.
XMLMIN_ALWAYS_INLINE unsigned takeByParity(const TagBlock &m, int &quote) {
    const Mask quotes = m.doubles | m.singles;
    const Mask parity = quotes.prefixParity();
    const Mask open = quote != 0 ? ~parity : parity;
    const Mask stops = (m.closers & ~open) | m.breaks;
    // A stop is no quote, so the run is open at it as after the byte before.
    const unsigned last = stops.none() ? Mask::kLanes - 1 : stops.first();
    if (quotes.any()) quote = open.has(last) ? (m.doubles.any() ? '"' : '\'') : 0;
    return stops.none() ? Mask::kLanes : last;
}

// Blocks with quotes of both kinds: one quoted run after the other. Outside a
// run the first quote of either kind opens one, unless a ">" or a line break
// comes first; inside, only the run's own quote closes it, unless a line
// break comes first. Returns the bytes taken and the quote open after them.
// Out of line and given everything by value: the blocks that need it are
// few, and the others then keep their masks in registers.
struct Taken {
    unsigned count;
    int quote;
};
XMLMIN_RARE Taken takeByRuns(const TagBlock m, int quote) {
    Mask rest = Mask::all(); // the lanes not passed yet
    for (;;) {
        if (quote == 0) {
            const Mask opens = (m.doubles | m.singles) & rest;
            const Mask stops = (m.closers | m.breaks) & rest & opens.before();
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

// The run from event to event, where comparisons are dear: whole blocks are
// stored for as long as none may hold a byte that the rules look at in the
// state the run is in (outside quoted runs a quote, a ">" or a line break;
// inside one its own quote or a line break). A block of a long tag holds
// about one such byte, so the cheap question is asked once per block, and
// again from the byte after each one it finds, which takes its rule here (a
// control character that no rule looks at, which it may find as well, is
// stored as it comes). buf has room for every block stored, and bytes
// stored past the stop are overwritten later.
[[maybe_unused]] Run copyRunByEvents(const unsigned char *p, const unsigned char *end, char *out,
                                     int quote) {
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

// The run block by block, where comparisons are cheap: each block is decided
// whole, by the masks of all the bytes that the rules look at. Whole blocks
// go first, each stored whole: buf has room for it, and bytes stored past
// the stop are overwritten later.
[[maybe_unused]] XMLMIN_ALWAYS_INLINE Run copyRunByBlocks(const unsigned char *p,
                                                          const unsigned char *end, char *out,
                                                          int quote) {
    for (; end - p >= Block::size; p += Block::size, out += Block::size) {
        const Block block = Block::load(p);
        block.storeTo(out);
        // Most blocks of a long tag hold neither kind of stop.
        const Mask stops = block.anyOf<Class<kTagEnd | kLineBreak>>();
        if (stops.none() && passesWhole(block, quote)) continue;
        const TagBlock masks(block, stops);
        unsigned taken;
        if (masks.oneKindOfQuote(quote)) {
            taken = takeByParity(masks, quote);
        } else {
            const Taken runs = takeByRuns(masks, quote);
            taken = runs.count;
            quote = runs.quote;
        }
        if (taken < Mask::kLanes) return {p + taken, quote};
    }
    return copyRunByBytes(p, end, out, quote);
}

// Copies bytes from p to out up to end, opening and closing quoted runs on the
// way from the one that quote opened, and stops before a line break or a ">"
// outside quoted runs. Each body of the block type takes the strategy that
// suits it; the other one goes unused there.
XMLMIN_ALWAYS_INLINE Run copyRun(const unsigned char *p, const unsigned char *end, char *out,
                                 int quote) {
    if constexpr (Block::kDearComparisons) {
        return copyRunByEvents(p, end, out, quote);
    } else {
        return copyRunByBlocks(p, end, out, quote);
    }
}

// Copies what waits in the stream's buffer as far as buf has room, opening and
// closing quoted runs on the way, and stops before a byte that needs one of the
// other rules: a line break, or a ">" outside quoted runs. Only tags that are
// not declarations come here, so the comment and subset rules cannot apply.
// Returns true when it stopped at such a ">", which it takes: the tag is then
// complete.
XMLMIN_ALWAYS_INLINE bool copyPlainRun(Input &in, TagScan &scan) {
    const unsigned char *p = in.window();
    ptrdiff_t avail = in.windowEnd() - p;
    if (avail > scan.limit - scan.count) avail = scan.limit - scan.count;
    const unsigned char *end = p + avail;
    const Run run = copyRun(p, end, scan.buf + scan.count, scan.quote);
    const unsigned char *stop = run.stop;
    scan.quote = run.quote;
    scan.count += static_cast<int32_t>(stop - p);
    const bool closes = stop < end && *stop == '>'; // a line break is the only other stop
    in.advance(closes ? stop + 1 : stop);
    return closes;
}

// ---- The tag name ----

static_assert(kTagCapacity % Block::size == 0, "the name's blocks fit tag");

// The lanes of the block from name on that end the name, the first of them
// exactly, when length bytes at most are left of it: every lane from length
// on, and the bytes up to the space, which hold the blanks and line breaks,
// and "/". Two questions where the five bytes would take five; a control
// character among them that ends no name is passed over here, as it rarely
// needs to be.
XMLMIN_ALWAYS_INLINE Mask nameEnds(const Block &block, const char *name, int32_t length) {
    Mask ends = block.atMost(' ') | block.eq('/');
    if (length < Block::size) ends = ends | Mask::fromLane(static_cast<unsigned>(length));
    for (; ends.any(); ends = ends & ends.after()) {
        const auto lane = static_cast<int32_t>(ends.first());
        if (lane >= length || isIn(byteAt(name, lane), kNameEnd)) break;
    }
    return ends;
}

// The name's length: it ends at "/", a blank or a line break, or where the tag
// does, at length (below kTagCapacity). When buf holds kTagCapacity bytes
// from name on, whole blocks are stored into tag, which holds as many: no
// block reaches past either, and the one holding the tag's end stops the loop.
XMLMIN_ALWAYS_INLINE int32_t copyNameRun(char *tag, const char *name, int32_t length,
                                         const char *limit) {
    if (limit - name >= kTagCapacity) {
        for (int32_t n = 0;; n += static_cast<int32_t>(Block::size)) {
            const Block block = Block::load(name + n);
            block.storeTo(tag + n);
            const Mask ends = nameEnds(block, name + n, length - n);
            if (ends.any()) return n + static_cast<int32_t>(ends.first());
        }
    }
    int32_t n = 0;
    for (; n < length && !isIn(byteAt(name, n), kNameEnd); ++n) tag[n] = name[n];
    return n;
}

// Inlined: it runs for every tag, and most names end within its first block.
XMLMIN_ALWAYS_INLINE void copyName(XMLmin *record, const char *name, int32_t length) {
    // Names longer than tag holds are cut; the tag is delivered all the same.
    if (length > kTagCapacity - 1) length = kTagCapacity - 1;
    record->tag[copyNameRun(record->tag, name, length, record->buf + record->bufSize)] = '\0';
}

// The name of a tag that was one plain run, from first: the block of the
// stream's buffer that begins where the name does, read before the run was
// taken. Its bytes are the name's, up to where the tag ended, so a name that
// ends inside it is stored as the block, whole, without reading it again;
// false for a longer one.
XMLMIN_ALWAYS_INLINE bool copyNameFrom(const Block &first, XMLmin *record, const char *name,
                                       int32_t length) {
    const Mask ends = nameEnds(first, name, length);
    if (ends.none()) return false;
    first.storeTo(record->tag);
    record->tag[ends.first()] = '\0';
    return true;
}

// ---- Ends of a scan ----

[[noreturn]] void textOverflow() {
    fputs("\n XML error: text overflow", stdout);
    fflush(stdout);
    exit(1);
}

// A character did not fit: the tag can be neither delivered nor skipped
// safely. The stream stands right after that character, as byte-at-a-time
// reading leaves it, both for the caller's overflow function and for a
// descriptor that outlives the process.
XMLMIN_RARE int32_t overflowed(Input &in, TagScan &scan) {
    XMLmin *record = scan.record;
    scan.buf[scan.count] = '\0';
    record->kind = 0;
    in.release();
    if (record->overflow == nullptr) textOverflow();
    record->overflow(record);
    return -1;
}

int32_t unfinished(TagScan &scan) {
    scan.buf[scan.count] = '\0';
    scan.record->kind = 0;
    return -1;
}

// The ">" that ends a declaration: such a tag is not delivered.
int32_t declared(TagScan &scan) {
    scan.buf[scan.count] = '\0';
    scan.record->kind = 0;
    return scan.count;
}

// The ">" that closes the tag has been read outside any quoted run. first,
// when given, is the name's first block (copyNameFrom).
XMLMIN_ALWAYS_INLINE int32_t complete(Input &in, TagScan &scan, const Block *first = nullptr) {
    XMLmin *record = scan.record;
    const char *buf = scan.buf;
    const int32_t count = scan.count;
    scan.buf[count] = '\0';
    // "<>" or a declaration; a tag that comes with its first block is neither
    // of the latter.
    if (count == 0 || (first == nullptr && buf[0] == '!')) {
        record->kind = 0;
        return count;
    }
    int32_t nameStart = 0;
    int32_t length = count;
    if (buf[0] == '/') {
        record->kind = XML_END;
        nameStart = 1;
        length = count - 1;
    } else {
        record->kind = buf[count - 1] == '/' ? XML_EMPTY : XML_START;
    }
    if (first == nullptr || !copyNameFrom(*first, record, buf + nameStart, length))
        copyName(record, buf + nameStart, length);
    in.release();
    record->callback(record);
    return length;
}

// ---- Comments and declarations ----

// The first ">" from p on, or end.
const unsigned char *findCloser(const unsigned char *p, const unsigned char *end) {
    for (; end - p >= Block::size; p += Block::size) {
        const Mask closers = Block::load(p).eq('>');
        if (closers.any()) return p + closers.first();
    }
    while (p < end && *p != '>') ++p;
    return p;
}

// The dashes right before q, where those before p number dashes, counted up
// to three: only a run of exactly two closes a comment.
unsigned dashesBefore(const unsigned char *p, const unsigned char *q, unsigned dashes) {
    unsigned run = 0;
    while (q > p && run < 3 && q[-1] == '-') {
        --q;
        ++run;
    }
    if (q == p && run < 3) run += dashes;
    return run < 3 ? run : 3;
}

// Input so far: "<!--". Nothing of a comment is stored, so any length fits.
// It ends at the first ">" after exactly two dashes, the opening's not
// counting. The search goes from ">" to ">" through what waits in the
// stream's buffer, and one byte at a time where it runs dry.
int32_t skipComment(Input &in, TagScan &scan) {
    scan.buf[scan.count] = '\0';
    unsigned dashes = 0; // right before the next byte
    for (;;) {
        const unsigned char *p = in.window();
        const unsigned char *end = in.windowEnd();
        const unsigned char *closer = findCloser(p, end);
        dashes = dashesBefore(p, closer, dashes);
        if (closer < end) {
            in.advance(closer + 1);
            if (dashes == 2) return 0;
            dashes = 0;
            continue;
        }
        in.advance(end);
        const int c = in.next();
        if (c == EOF) return -1;
        if (c == '>' && dashes == 2) return 0;
        dashes = c == '-' ? (dashes < 3 ? dashes + 1 : 3) : 0;
    }
}

// A declaration met a "[" outside quoted runs: either a CDATA section (the text
// began with "![CDATA[") that runs to the first "]]>", or an internal subset
// whose matching "]" must come before the ">" that ends the declaration.
// Quoted runs and comments inside a subset are passed over as wholes.
int32_t finishDeclaration(Input &in, TagScan &scan) {
    enum class State {
        CdataOpening, // "![" so far, which "CDATA[" may continue
        Cdata,        // inside a CDATA section
        Subset,       // inside the subset, outside its quoted runs and comments
        Comment,      // inside a comment of the subset
        Quoted,       // inside a quoted run, in the subset or after it
        AfterSubset,  // the subset has closed; a ">" ends the declaration
    };
    static const char kCdataRest[] = "CDATA["; // what follows "![" in a CDATA opening
    State state = scan.count == 1 ? State::CdataOpening : State::Subset;
    int32_t depth = 1; // open brackets of the subset
    // CdataOpening: characters of kCdataRest matched; Cdata: consecutive "]";
    // Subset: characters of "<!--" seen; Comment: consecutive "-".
    int32_t run = 0;
    scan.keep('[');
    for (;;) {
        int c = in.next();
        if (c == EOF) return unfinished(scan);
        if (c == '\r') c = '\n';
        switch (state) {
        case State::CdataOpening:
            if (c == kCdataRest[run]) {
                ++run;
                if (kCdataRest[run] == '\0') {
                    state = State::Cdata;
                    run = 0;
                }
                break;
            }
            // Not a CDATA opening after all: a subset, this character its first.
            state = State::Subset;
            run = 0;
            [[fallthrough]];
        case State::Subset:
            if (c == '\'' || c == '"') {
                scan.quote = c;
                state = State::Quoted;
                run = 0;
            } else if (c == '[') {
                ++depth;
                run = 0;
            } else if (c == ']') {
                run = 0;
                if (--depth == 0) state = State::AfterSubset;
            } else if (c == '<') {
                run = 1;
            } else if (c == '!' && run == 1) {
                run = 2;
            } else if (c == '-' && run >= 2) {
                if (++run == 4) {
                    state = State::Comment;
                    run = 0;
                }
            } else {
                run = 0;
            }
            break;
        case State::Cdata:
            if (c == '>' && run >= 2) return declared(scan);
            run = c == ']' ? run + 1 : 0;
            break;
        case State::Comment:
            if (c == '>' && run >= 2) {
                state = State::Subset;
                run = 0;
            } else {
                run = c == '-' ? run + 1 : 0;
            }
            break;
        case State::Quoted:
            if (c == scan.quote) {
                scan.quote = 0;
                state = depth > 0 ? State::Subset : State::AfterSubset;
            }
            break;
        case State::AfterSubset:
            if (c == '>') return declared(scan);
            if (c == '\'' || c == '"') {
                scan.quote = c;
                state = State::Quoted;
            } else if (c == '[') {
                depth = 1;
                state = State::Subset;
            }
            break;
        }
        scan.keep(c);
    }
}

// The rules one byte at a time, between plain runs, from where the first run
// stopped: for tags that a line break, the end of the stream's buffer or a
// declaration interrupts. Out of line, with a window of its own, so that the
// tags that are one plain run keep theirs in registers.
XMLMIN_RARE int32_t scanByRules(TagScan scan) {
    Input in(scan.record->file);
    for (;;) {
        int c = in.next();
        if (c == '\r') c = '\n'; // a carriage return is a line feed everywhere in a tag
        if (c == EOF) return unfinished(scan);
        if (scan.inQuote() && c == scan.quote) {
            if (!scan.store(c)) return overflowed(in, scan);
            scan.quote = 0;
        } else if (!scan.inQuote() && c == '>') {
            return complete(in, scan);
        } else if (!scan.inQuote() && isIn(static_cast<unsigned>(c), kQuote)) {
            if (!scan.store(c)) return overflowed(in, scan);
            scan.quote = c;
        } else if (c == '\n' && scan.lastIsLineFeed()) {
            // blank lines fold into one line feed
        } else if (c == '-' && scan.opensComment()) {
            return skipComment(in, scan);
        } else if (c == '[' && !scan.inQuote() && scan.startsDeclaration()) {
            return finishDeclaration(in, scan);
        } else if (!scan.store(c)) {
            return overflowed(in, scan);
        }
        // Declarations and comments are rare; they take the rules one by one.
        if (!scan.startsDeclaration() && copyPlainRun(in, scan)) return complete(in, scan);
    }
}

// Without a stream, or without room for a character beside the terminator,
// the input ends before the tag does.
bool endsBeforeTag(const XMLmin *record) { return record->file == nullptr || record->bufSize < 2; }
int32_t noTag(XMLmin *record) {
    if (record->bufSize > 0) record->buf[0] = '\0';
    record->kind = 0;
    return -1;
}

// The tag scan from the window of in, for a record that has a stream and
// room for a character beside the terminator. Inlined into the stream driver
// too, whose loop then keeps what every tag needs in registers from one item
// to the next.
XMLMIN_ALWAYS_INLINE int32_t tagFrom(XMLmin *record, Input &in) {
    TagScan scan(record);
    // Most tags are one plain run in the stream's buffer, and most names end
    // within the block that begins them.
    if (in.peekIsNot('!')) {
        const unsigned char *p = in.window();
        if (in.windowEnd() - p > Block::size) {
            const Block first = Block::load(p + (*p == '/' ? 1 : 0));
            if (copyPlainRun(in, scan)) return complete(in, scan, &first);
        } else if (copyPlainRun(in, scan)) {
            return complete(in, scan);
        }
    }
    in.release();
    return scanByRules(scan);
}

// XML_getTag.
XMLMIN_ALWAYS_INLINE int32_t getTag(XMLmin *record) {
    if (endsBeforeTag(record)) return noTag(record);
    Input in(record->file);
    return tagFrom(record, in);
}

// One document's items until it ends or a callback stops it. A stop is looked
// for once per scanner call, after the scanner has returned, so the stream
// stands right after the item during which it was asked for; between the
// chunks of a long text as well.
void streamItems(XMLmin *record) {
    if (endsBeforeTag(record)) {
        noTag(record);
        return;
    }
    Input in(record->file);
    for (;;) {
        if (tagFrom(record, in) < 0 || record->stop != 0) return;
        int32_t result;
        if (record->file != nullptr && record->bufSize >= 2) {
            // Most texts between tags are indentation whose "<" already
            // waits in the stream's buffer. The next tag is then taken from
            // the same window: no callback ran in between, so nothing can
            // have read the stream, changed the record or asked for a stop.
            in.reset(record->file);
            if (skipBlank(in)) {
                record->buf[0] = '\0';
                continue;
            }
            in.release();
            result = scanText(record);
        } else {
            result = getText(record);
        }
        if (record->stop != 0) return;
        // A text that fills buf goes on in the next chunk; a buf with no room
        // for a character (a callback may leave one) takes nothing.
        while (result > 0 && result == record->bufSize - 1) {
            result = getText(record);
            if (record->stop != 0) return;
        }
        if (result < 0) return;
        if (endsBeforeTag(record)) {
            noTag(record);
            return;
        }
        in.reset(record->file);
    }
}

} // namespace

XMLMIN_API int32_t XML_getTag(XMLmin *record) { return getTag(record); }

XMLMIN_API void XML_stream(XMLmin *record, FILE *file) {
    record->stop = 0;
    // A full stack could not save the current stream, so nothing is read.
    if (file == nullptr || record->depth >= record->stackSize) return;

    // One lock for the whole document lets every read go unlocked.
    lockStream(file);
    if (readUnlocked(file) == '<') {
        const int32_t frame = enterStream(record, file, XMLMIN_FRAME_ADDRESS());
        XML_push(record, record->file);
        record->file = file;
        streamItems(record);
        // A stop stays set, so that the streams around a nested one end too.
        record->file = static_cast<FILE *>(XML_pop(record));
        leaveStream(frame);
    }
    unlockStream(file);
}
