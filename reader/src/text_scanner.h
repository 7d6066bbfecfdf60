// The text scanner's way through indentation, which most texts between tags
// are: inline, so that the stream driver runs it in its own loop. The scan
// by the rules is text_scanner.cpp's. Shared by the reader's own sources
// only; never installed.
#ifndef XMLMIN_TEXT_SCANNER_H
#define XMLMIN_TEXT_SCANNER_H

#include "byte_classes.h"
#include "input.h"

namespace xmlmin {

// Takes the text after a tag by the rules, up to and including the next "<":
// the part of XML_getText that is more than indentation.
int32_t scanText(XMLmin *record);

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

// XML_getText.
XMLMIN_ALWAYS_INLINE int32_t getText(XMLmin *record) {
    if (record->bufSize < 2) return 0; // no room for a character beside the terminator
    if (record->file == nullptr) {     // no stream: the input has ended
        record->buf[0] = '\0';
        return -1;
    }
    // The indentation gets a window of its own, which stays in registers;
    // a text that is more takes the stream again from where it stood.
    {
        Input in(record->file);
        if (skipBlank(in)) {
            record->buf[0] = '\0';
            return 0;
        }
    }
    return scanText(record);
}

} // namespace xmlmin

#endif
