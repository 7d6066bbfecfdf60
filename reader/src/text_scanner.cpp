// The text scanner: the text after a tag, up to and including the next "<".
#include "text_scanner.h"

using namespace xmlmin;

namespace {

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
// comparisons are dear: whole blocks are stored for as long as none may hold
// a "<", a ">" or a line break; the byte that stops them, and each of the
// last few bytes, takes its rule here. A line feed that follows a character
// other than a line feed, as most do, is stored as it is and the blocks go
// on after it. Returns where it stopped: before a "<" or ">", or at end.
[[maybe_unused]] const unsigned char *takeRunByEvents(const unsigned char *p,
                                                      const unsigned char *end, TextScan &scan) {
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
// Returns where it stopped. Whole blocks go first, each stored whole: a line
// break that takes a rule is handled on the way (a carriage return, or a line
// feed that folds into the one before it), and dropping folded line feeds
// only ever stores less than it reads, so buf has room for every whole block
// before end.
const unsigned char *takeRun(const unsigned char *p, const unsigned char *end, TextScan &scan) {
    while (end - p >= WideBlock::size) {
        // Where exact masks are dear, a text known not to be blank goes on
        // by its events.
        if constexpr (WideBlock::kDearComparisons) {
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

// Takes what waits in the stream's buffer, as far as buf has room, and stops
// before a "<" or ">".
void takeWindow(Input &in, TextScan &scan) {
    const unsigned char *p = in.window();
    ptrdiff_t avail = in.windowEnd() - p;
    if (avail > scan.limit - scan.count) avail = scan.limit - scan.count;
    in.advance(takeRun(p, p + avail, scan));
}

int32_t deliver(XMLmin *record, Input &in, int32_t count) {
    record->buf[count] = '\0';
    record->kind = XML_TEXT;
    in.release();
    record->callback(record);
    return count;
}

// One chunk by the rules, for every text that is more than indentation.
XMLMIN_ALWAYS_INLINE int32_t scanChunk(XMLmin *record, Input::Handover stream) {
    Input in(stream); // a window of its own, which stays in registers
    TextScan scan{record->buf, record->bufSize - 1};

    for (;;) {
        takeWindow(in, scan);
        if (scan.count < scan.limit) {
            // The window is used up, or a "<" or ">" waits in it.
            int c = in.next();
            if (c == EOF || c == '>') { // the document ends; nothing is delivered
                // scan.buf is the record's buf, which the caller reads afterwards.
                // cppcheck-suppress unreadVariable
                scan.buf[scan.count] = '\0';
                return c == EOF ? kEndOfInput : kStrayGt;
            }
            if (c == '<') {
                if (scan.blank == 0) return deliver(record, in, scan.count);
                // cppcheck-suppress unreadVariable ; the record's buf, as above
                scan.buf[0] = '\0';
                return 0;
            }
            if (isIn(static_cast<unsigned>(c), kLineBreak)) {
                scan.lineBreak();
            } else {
                scan.buf[scan.count++] = static_cast<char>(c);
                if (!isIn(static_cast<unsigned>(c), kWhite)) scan.blank = 0;
            }
            if (scan.count < scan.limit) continue;
        }

        // buf is full and the rest of the text is still unread. White space
        // alone is dropped so that any amount of it leaves the next tag intact.
        if (scan.blank != 0) {
            scan.count = 0;
            scan.buf[0] = '\0';
            continue;
        }
        return deliver(record, in, scan.count);
    }
}

} // namespace

XMLMIN_NOINLINE int32_t xmlmin::scanText(XMLmin *record, Input::Handover stream, Chunks chunks) {
    int32_t result = scanChunk(record, stream);
    // Each further chunk takes the stream afresh: the one before handed its
    // window back when it delivered. A buf with no room for a character (a
    // callback may leave one) takes nothing and is never filled.
    while (chunks != Chunks::One && result > 0 && result == record->bufSize - 1 &&
           !(chunks == Chunks::UntilStop && record->stop != 0)) {
        Input in;
        result = textStep(record, in, sourceOf(record), Chunks::One).result;
    }
    return result;
}

XMLMIN_API int32_t XML_getText(XMLmin *record) {
    const int32_t result = getText(record);
    return result < 0 ? -1 : result;
}
