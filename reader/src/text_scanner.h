// The text step, written once for XML_getText and both drivers: indentation,
// which most texts between tags are, passed over inline from the driver's
// window; anything more handed to the scan by the rules in text_scanner.cpp.
// Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_TEXT_SCANNER_H
#define XMLMIN_TEXT_SCANNER_H

#include "byte_classes.h"
#include "input.h"
#include "scan_end.h"
#include "scan_rules.h"
#include "stream_frames.h"

namespace xmlmin {

// Takes the text after a tag by the rules, up to and including the next "<",
// from the stream handed over: the part of XML_getText that is more than
// indentation. Returns the last chunk's result: its length, 0, or why the
// document ended (kEndOfInput, kStrayGt).
int32_t scanText(XMLmin *record, Input::Handover stream, Chunks chunks);

// The first byte from p on that is not white space, or end.
inline const unsigned char *skipWhite(const unsigned char *p, const unsigned char *end) {
    for (; end - p >= Block::size; p += Block::size) {
        const Mask others = ~Block::load(p).anyOf<Class<kWhite>>();
        if (others.any()) return p + others.first();
    }
    while (p < end && isIn(*p, kWhite)) ++p;
    return p;
}

// Most texts between tags are indentation. When white space alone leads up to
// a "<" that already waits in the stream's buffer, the scan's outcome is known
// without storing anything: nothing is delivered and buf ends up empty.
inline bool skipBlank(Input &in) {
    const unsigned char *end = in.windowEnd();
    const unsigned char *p = skipWhite(in.window(), end);
    if (p == end || *p != '<') return false;
    in.advance(p + 1);
    return true;
}

// How a text step ended: XML_getText's result for its last chunk, and
// whether the text was indentation taken from the window, which in then
// still holds.
struct TextEnd {
    int32_t result;
    bool inWindow;
};

// The text after a tag from source, through in, which holds no window or
// the current one of source. Indentation is passed over inline; a text that
// is more goes to scanText with the stream.
XMLMIN_ALWAYS_INLINE TextEnd textStep(XMLmin *record, Input &in, Source source, Chunks chunks) {
    if (record->bufSize < 2) return {0, false}; // no room for a character beside the terminator
    if (source.ended()) {                       // no stream: the input has ended
        record->buf[0] = '\0';
        return {kEndOfInput, false};
    }
    in.reset(source);
    if (skipBlank(in)) {
        record->buf[0] = '\0';
        return {0, true};
    }
    return {scanText(record, in.handOver(), chunks), false};
}

// XML_getText.
XMLMIN_ALWAYS_INLINE int32_t getText(XMLmin *record) {
    Input in;
    return textStep(record, in, sourceOf(record), Chunks::One).result;
}

} // namespace xmlmin

#endif
