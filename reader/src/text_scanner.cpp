// The text scanner: the text after a tag, up to and including the next "<",
// written once for both rule sets, which are its template parameter.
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
// comparisons are dear: whole blocks are stored for as long as none may hold
// a byte of TextStops; the byte that stops them, and each of the last few
// bytes, takes its rule here. A line feed that follows a character other
// than a line feed, as most do, is stored as it is and the blocks go on after
// it. Returns where it stopped: before a byte that ends the text, before a
// carriage return that the rules take from the stream, or at end.
template <Rules R>
[[maybe_unused]] const unsigned char *takeRunByEvents(const unsigned char *p,
                                                      const unsigned char *end, TextScan &scan) {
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
template <Rules R>
const unsigned char *takeRun(const unsigned char *p, const unsigned char *end, TextScan &scan) {
    using Stops = TextStops<R>;
    while (end - p >= WideBlock::size) {
        // Where exact masks are dear, a text known not to be blank goes on
        // by its events.
        if constexpr (WideBlock::kDearComparisons) {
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

// Takes what waits in the stream's buffer, as far as buf has room, and stops
// before a byte that ends the text or that the rules take from the stream.
template <Rules R> void takeWindow(Input &in, TextScan &scan) {
    const unsigned char *p = in.window();
    ptrdiff_t avail = in.windowEnd() - p;
    if (avail > scan.limit - scan.count) avail = scan.limit - scan.count;
    in.advance(takeRun<R>(p, p + avail, scan));
}

int32_t deliver(XMLmin *record, Input &in, int32_t count) {
    record->buf[count] = '\0';
    record->kind = XML_TEXT;
    in.release();
    record->callback(record);
    return count;
}

// One chunk by the rules of R, for every text that is more than indentation.
template <Rules R> XMLMIN_ALWAYS_INLINE int32_t scanChunk(XMLmin *record, Input::Handover stream) {
    Input in(stream); // a window of its own, which stays in registers
    TextScan scan{record->buf, record->bufSize - 1};

    for (;;) {
        takeWindow<R>(in, scan);
        if (scan.count < scan.limit) {
            // The window is used up, or a byte that ends the text or a
            // carriage return waits in it.
            int c = in.next();
            // The document ends; nothing is delivered. Standard reading takes
            // a ">" for a character of the text.
            if (c == EOF || (R == Rules::Own && c == '>')) {
                // scan.buf is the record's buf, which the caller reads afterwards.
                // cppcheck-suppress unreadVariable
                scan.buf[scan.count] = '\0';
                return -1;
            }
            if (c == '<') {
                if (scan.blank == 0) return deliver(record, in, scan.count);
                // cppcheck-suppress unreadVariable ; the record's buf, as above
                scan.buf[0] = '\0';
                return 0;
            }
            if (R == Rules::Own && isIn(static_cast<unsigned>(c), kLineBreak)) {
                scan.lineBreak();
            } else if (R == Rules::Standard && c == '\r') {
                scan.buf[scan.count++] = '\n';
                in.takeIf('\n');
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
    int32_t result = rulesOf(record) == Rules::Own ? scanChunk<Rules::Own>(record, stream)
                                                   : scanChunk<Rules::Standard>(record, stream);
    // Each further chunk takes the stream afresh: the one before handed its
    // window back when it delivered. A buf with no room for a character (a
    // callback may leave one) takes nothing and is never filled.
    while (chunks != Chunks::One && result > 0 && result == record->bufSize - 1 &&
           !(chunks == Chunks::UntilStop && record->stop != 0)) {
        Input in;
        result = textStep(record, in, Chunks::One).result;
    }
    return result;
}

XMLMIN_API int32_t XML_getText(XMLmin *record) { return getText(record); }
