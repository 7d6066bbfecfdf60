// Integer and decimal conversion of text spans.
#include "internal.h"

using namespace xmlmin;

namespace {

int32_t skipSpaces(const char *text, int32_t p, int32_t end) {
    while (p < end && text[p] == ' ') ++p;
    return p;
}

// The digits of a span from p on: one optional "+", then decimal digits,
// hexadecimal ones after the first "x" or "X". Wraps modulo 2^32.
uint32_t accumulate(const char *text, int32_t p, int32_t end) {
    if (p < end && text[p] == '+') ++p;
    uint32_t value = 0;
    int16_t radix = 10;
    for (; p < end; ++p) {
        char c = text[p];
        int16_t digit = Numbers_getDigit(c, radix);
        if (digit >= 0) {
            value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
        } else if (c == 'x' || c == 'X') {
            radix = 16; // the digits read so far keep their decimal value
        } else {
            break;
        }
    }
    return value;
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

XMLMIN_API int16_t Numbers_getDigit(char c, int16_t radix) {
    const unsigned u = static_cast<unsigned char>(c);
    int16_t value;
    if (u >= '0' && u <= '9') {
        value = static_cast<int16_t>(u - '0');
    } else if (u >= 'a' && u <= 'f') {
        value = static_cast<int16_t>(u - 'a' + 10);
    } else if (u >= 'A' && u <= 'F') {
        value = static_cast<int16_t>(u - 'A' + 10);
    } else {
        return -1;
    }
    return value < radix ? value : static_cast<int16_t>(-1);
}

XMLMIN_API uint32_t Numbers_atou(const char *text, int16_t start, int16_t end) {
    return accumulate(text, skipSpaces(text, start, end), end);
}

XMLMIN_API int32_t Numbers_atol(const char *text, int16_t start, int16_t end) {
    int32_t p = skipSpaces(text, start, end);
    bool negative = false;
    if (p < end && text[p] == '-') {
        negative = true;
        p = skipSpaces(text, p + 1, end);
    }
    uint32_t value = accumulate(text, p, end);
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

XMLMIN_API double Numbers_atod(const char *text, int16_t start, int16_t end) {
    int32_t p = skipSpaces(text, start, end);
    bool negative = false;
    if (p < end && text[p] == '-') { // no spaces are skipped after this sign
        negative = true;
        ++p;
    }
    double value = 0.0;
    if (p < end) {
        // The integer run admits signs anywhere; its value stops at the first
        // sign after an optional leading "+".
        int32_t i = p;
        while (i < end && (isDecimalDigit(text[i]) || text[i] == '+' || text[i] == '-')) ++i;
        value = static_cast<int32_t>(
            Numbers_atou(text, static_cast<int16_t>(p), static_cast<int16_t>(i)));
        int32_t j = i + 1;
        if (i < end && text[i] == '.' && j < end && isDecimalDigit(text[j])) {
            int32_t k = j;
            double scale = 1.0;
            while (k < end && isDecimalDigit(text[k])) {
                ++k;
                scale *= 10.0;
            }
            auto fraction = static_cast<int32_t>(
                Numbers_atou(text, static_cast<int16_t>(j), static_cast<int16_t>(k)));
            value = value + fraction / scale;
        }
    }
    return negative ? -value : value;
}
