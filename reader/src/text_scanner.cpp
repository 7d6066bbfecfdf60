// The text scanner: the text after a tag, up to and including the next "<".
#include "internal.h"

using namespace xmlmin;

namespace {

// 0: stored, not white space; 1: stored white space; 2: a rule looks at it.
struct TextClasses {
    unsigned char of[256] = {};
    constexpr TextClasses() {
        of[static_cast<unsigned char>('\t')] = 1;
        of[static_cast<unsigned char>(' ')] = 1;
        for (const char *c = "\r\n<>"; *c != '\0'; ++c) of[static_cast<unsigned char>(*c)] = 2;
    }
};
constexpr TextClasses kText;

int32_t deliver(XMLmin *record, Input &in, int32_t count) {
    record->buf[count] = '\0';
    record->kind = XML_TEXT;
    in.release();
    record->callback(record);
    return count;
}

} // namespace

XMLMIN_API int32_t XML_getText(XMLmin *record) {
    if (record->bufSize < 2) return 0; // no room for a character beside the terminator
    Input in(record->file);
    char *buf = record->buf;
    const int32_t limit = record->bufSize - 1;
    int32_t count = 0;
    unsigned blank = 1; // 1 while everything stored is white space

    for (;;) {
        // Plain bytes waiting in the stream's buffer go straight into buf.
        const unsigned char *p = in.window();
        ptrdiff_t avail = in.windowEnd() - p;
        if (avail > limit - count) avail = limit - count;
        const unsigned char *stop = p + avail;
        while (p < stop) {
            unsigned cls = kText.of[*p];
            if (cls > 1) break;
            blank &= cls;
            buf[count++] = static_cast<char>(*p++);
        }
        in.advance(p);

        if (count < limit) {
            int c = in.next();
            if (c == EOF || c == '>') { // the document ends; nothing is delivered
                buf[count] = '\0';
                in.release();
                return -1;
            }
            if (c == '<') {
                if (blank == 0) return deliver(record, in, count);
                buf[0] = '\0';
                in.release();
                return 0;
            }
            if (c == '\r') c = '\n';
            if (c == '\n' && count > 0 && buf[count - 1] == '\n') continue; // fold blank lines
            buf[count++] = static_cast<char>(c);
            if (c != '\n' && c != '\t' && c != ' ') blank = 0;
            if (count < limit) continue;
        }

        // buf is full and the rest of the text is still unread. White space
        // alone is dropped so that any amount of it leaves the next tag intact.
        if (blank != 0) {
            count = 0;
            buf[0] = '\0';
            continue;
        }
        return deliver(record, in, count);
    }
}
