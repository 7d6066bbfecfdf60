// The text scanner: the text after a tag, up to and including the next "<".
#include "internal.h"

using namespace xmlmin;

namespace {

enum : unsigned char { kPlain = 0, kWhite = 1, kLineBreak = 2, kMarkup = 3 };

struct TextClasses {
    unsigned char of[256] = {};
    constexpr TextClasses() {
        of[static_cast<unsigned char>('\t')] = kWhite;
        of[static_cast<unsigned char>(' ')] = kWhite;
        of[static_cast<unsigned char>('\r')] = kLineBreak;
        of[static_cast<unsigned char>('\n')] = kLineBreak;
        of[static_cast<unsigned char>('<')] = kMarkup;
        of[static_cast<unsigned char>('>')] = kMarkup;
    }
};
constexpr TextClasses kText;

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

// Takes what waits in the stream's buffer, as far as buf has room, and stops
// before a "<" or ">". Dropping folded line feeds only ever stores less than
// it reads, so the room computed at the start holds throughout.
void takeWindow(Input &in, TextScan &scan) {
    const unsigned char *p = in.window();
    ptrdiff_t avail = in.windowEnd() - p;
    if (avail > scan.limit - scan.count) avail = scan.limit - scan.count;
    const unsigned char *stop = p + avail;
#if XMLMIN_SIMD
    while (stop - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        auto maskOf = [&v](char c) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
        };
        // "<" and ">" differ in bit 1 alone, and no other byte ORed with that
        // bit gives ">": one comparison finds both.
        const auto markup = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'))));
        const unsigned feeds = maskOf('\n');
        unsigned stops = markup | maskOf('\r');
        // A line feed is plain white space unless it follows another one and
        // folds; a carriage return always needs turning into a line feed.
        if (feeds != 0) stops |= feeds & ((feeds << 1) | (scan.lastIsLineFeed() ? 1u : 0u));
        storeBlock(scan.buf + scan.count, p); // room for all sixteen, see above
        const unsigned taken = stops == 0 ? 16u : static_cast<unsigned>(lowestSetBit(stops));
        // Once anything but white space has been stored, the text is not blank
        // whatever follows, so white space need not be looked for any more.
        if (scan.blank != 0) {
            const unsigned whites = maskOf(' ') | maskOf('\t') | feeds;
            const unsigned takenMask = (1u << taken) - 1u;
            if ((whites & takenMask) != takenMask) scan.blank = 0;
        }
        p += taken;
        scan.count += static_cast<int32_t>(taken);
        if (stops == 0) continue;
        if (kText.of[*p] == kMarkup) {
            in.advance(p);
            return;
        }
        scan.lineBreak();
        ++p;
    }
#endif
    for (; p < stop; ++p) {
        const unsigned c = *p;
        const unsigned cls = kText.of[c];
        if (cls == kMarkup) break;
        if (cls == kLineBreak) {
            scan.lineBreak();
            continue;
        }
        if (cls == kPlain) scan.blank = 0;
        scan.buf[scan.count++] = static_cast<char>(c);
    }
    in.advance(p);
}

// Most texts between tags are indentation. When white space alone leads up to
// a "<" that already waits in the stream's buffer, the scan's outcome is known
// without storing anything: nothing is delivered and buf ends up empty.
bool skipBlank(Input &in) {
    const unsigned char *p = in.window();
    const unsigned char *end = in.windowEnd();
#if XMLMIN_SIMD
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i white = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        white = _mm_or_si128(white, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        white = _mm_or_si128(white, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        const auto others = ~static_cast<unsigned>(_mm_movemask_epi8(white)) & 0xFFFFu;
        if (others != 0) {
            p += lowestSetBit(others);
            goto found;
        }
        p += 16;
    }
#endif
    while (p < end && kText.of[*p] != kPlain && kText.of[*p] != kMarkup) ++p;
    if (p == end) return false;
#if XMLMIN_SIMD
found:
#endif
    if (*p != '<') return false;
    in.advance(p + 1);
    in.release();
    return true;
}

int32_t deliver(XMLmin *record, Input &in, int32_t count) {
    record->buf[count] = '\0';
    record->kind = XML_TEXT;
    in.release();
    record->callback(record);
    return count;
}

} // namespace

// The scan by its rules, for every text that is more than indentation.
XMLMIN_NOINLINE static int32_t scanText(XMLmin *record, Input &in) {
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
                in.release();
                return -1;
            }
            if (c == '<') {
                if (scan.blank == 0) return deliver(record, in, scan.count);
                // cppcheck-suppress unreadVariable ; the record's buf, as above
                scan.buf[0] = '\0';
                in.release();
                return 0;
            }
            if (c == '\r' || c == '\n') {
                scan.lineBreak();
            } else {
                scan.buf[scan.count++] = static_cast<char>(c);
                if (c != '\t' && c != ' ') scan.blank = 0;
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

XMLMIN_API int32_t XML_getText(XMLmin *record) {
    if (record->bufSize < 2) return 0; // no room for a character beside the terminator
    if (record->file == nullptr) {     // no stream: the input has ended
        record->buf[0] = '\0';
        return -1;
    }
    Input in(record->file);
    if (skipBlank(in)) {
        record->buf[0] = '\0';
        return 0;
    }
    return scanText(record, in);
}
