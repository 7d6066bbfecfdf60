// Entity and character references of a text, decoded in place.
#include "internal.h"

using namespace xmlmin;

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

struct Named {
    const char *name; // between "&" and ";"
    char byte;
};
constexpr Named kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

// The byte that "&name;" at p stands for, with *length its characters; 0 when
// p holds none of the five names.
char namedReference(const char *p, int32_t *length) {
    for (const Named &entry : kNamed) {
        int32_t i = 0;
        while (entry.name[i] != '\0' && p[1 + i] == entry.name[i]) ++i;
        if (entry.name[i] == '\0' && p[1 + i] == ';') {
            *length = i + 2;
            return entry.byte;
        }
    }
    return 0;
}

int digitValue(unsigned c, bool hex) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (!hex) return -1;
    c |= 0x20u; // either case
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// The code point of "&#DIGITS;" or "&#xHEX;" at p, with *length its
// characters; 0 when p holds no such reference or one to no character. The
// value stops growing past the largest code point, so any run of digits is
// read without overflow and still rejected.
uint32_t characterReference(const char *p, int32_t *length) {
    int32_t i = 2; // after "&#"
    const bool hex = p[i] == 'x' || p[i] == 'X';
    if (hex) ++i;
    const uint32_t radix = hex ? 16 : 10;
    const int32_t first = i;
    uint32_t value = 0;
    for (int d; (d = digitValue(byteAt(p, i), hex)) >= 0; ++i) {
        if (value <= kMaxCodePoint) value = value * radix + static_cast<uint32_t>(d);
    }
    if (i == first || p[i] != ';') return 0;
    if (value == 0 || value > kMaxCodePoint || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *length = i + 1;
    return value;
}

// Writes the UTF-8 bytes of a code point; returns how many.
int32_t putUtf8(char *out, uint32_t c) {
    auto byte = [](uint32_t b) { return static_cast<char>(static_cast<unsigned char>(b)); };
    if (c < 0x80) {
        out[0] = byte(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = byte(0xC0 | c >> 6);
        out[1] = byte(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = byte(0xE0 | c >> 12);
        out[1] = byte(0x80 | (c >> 6 & 0x3F));
        out[2] = byte(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | c >> 18);
    out[1] = byte(0x80 | (c >> 12 & 0x3F));
    out[2] = byte(0x80 | (c >> 6 & 0x3F));
    out[3] = byte(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

// The shortest reference to each length of UTF-8 is at least as long as its
// bytes ("&#9;" 4 for 1, "&#128;" 6 for 2, "&#2048;" 7 for 3, "&#65536;" 8
// for 4), so the write position never passes the read position and one pass
// in place suffices. The scan stops at the terminator, which every reference
// ends before, so nothing past it is read.
XMLMIN_API int32_t XML_decode(char *text) {
    const char *in = text;
    char *out = text;
    for (;;) {
        const char c = *in;
        if (c == '\0') break;
        if (c != '&') {
            *out++ = c;
            ++in;
            continue;
        }
        int32_t length = 0;
        if (in[1] == '#') {
            const uint32_t code = characterReference(in, &length);
            if (code != 0) {
                out += putUtf8(out, code);
                in += length;
                continue;
            }
        } else if (const char byte = namedReference(in, &length); byte != 0) {
            *out++ = byte;
            in += length;
            continue;
        }
        *out++ = *in++; // an "&" that starts no reference stays
    }
    *out = '\0';
    return static_cast<int32_t>(out - text);
}
