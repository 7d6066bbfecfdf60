// The text scanner: the text after a tag, up to and including the next "<",
// written once for both rule sets, which are its template parameter.
#include "text_scanner.h"
#include "text_runs.h"

using namespace xmlmin;

namespace {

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
                return c == EOF ? kEndOfInput : kStrayGt;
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

// Whether the text goes on in another chunk after one with this result: a
// chunk that fills buf leaves the rest of the text unread. A buf with no room
// for a character (a callback may leave one) takes nothing and is never filled.
bool goesOn(const XMLmin *record, int32_t result, Chunks chunks) {
    return chunks != Chunks::One && result > 0 && result == record->bufSize - 1 &&
           !(chunks == Chunks::UntilStop && record->stop != 0);
}

// The chunks after the first, of the few texts longer than buf. Each takes
// the stream afresh: the one before handed its window back when it
// delivered. Out of line, so that the first chunk's scan keeps nothing for
// them across its callback.
XMLMIN_RARE int32_t laterChunks(XMLmin *record, Chunks chunks) {
    int32_t result;
    do {
        Input in;
        result = textStep(record, in, sourceOf(record), Chunks::One).result;
    } while (goesOn(record, result, chunks));
    return result;
}

} // namespace

XMLMIN_NOINLINE int32_t xmlmin::scanText(XMLmin *record, Input::Handover stream, Chunks chunks) {
    const int32_t result = rulesOf(record) == Rules::Own
                               ? scanChunk<Rules::Own>(record, stream)
                               : scanChunk<Rules::Standard>(record, stream);
    return goesOn(record, result, chunks) ? laterChunks(record, chunks) : result;
}

XMLMIN_API int32_t XML_getText(XMLmin *record) {
    const int32_t result = getText(record);
    return result < 0 ? -1 : result;
}
