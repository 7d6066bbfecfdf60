// Integer and decimal conversion of text spans.
#include <math.h>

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
bool isNumberChar(char c) { return isDecimalDigit(c) || c == '+' || c == '-'; }
unsigned digitValue(char c) { return static_cast<unsigned>(c - '0'); }

// The digits of a run too long for 64 bits, rounded once. They build an
// exact binary number of up to kLimbs 32-bit limbs, least significant first;
// a number beyond that is far past the largest double. Its top 64 bits, with
// the lowest one set when any bit below them is, convert to the correctly
// rounded double: the set bit lies below the rounding position, so it only
// breaks a tie that the bits cut off would break.
double roundedDigits(const char *text, int32_t p, int32_t end) {
    constexpr int kLimbs = 34; // 1088 bits; 2^1024 already rounds to infinity
    uint32_t limbs[kLimbs];
    int used = 0;
    for (; p < end && isDecimalDigit(text[p]); ++p) {
        uint64_t carry = digitValue(text[p]);
        for (int n = 0; n < used; ++n) {
            const uint64_t product = uint64_t{limbs[n]} * 10u + carry;
            limbs[n] = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            if (used == kLimbs) return HUGE_VAL;
            limbs[used++] = static_cast<uint32_t>(carry);
        }
    }
    if (used <= 2) { // only when called for a number that fits after all
        const uint64_t low = used > 0 ? limbs[0] : 0u;
        const uint64_t high = used > 1 ? limbs[1] : 0u;
        return static_cast<double>(high << 32 | low);
    }
    // The top three limbs hold 64 + lead bits, lead being the top limb's length.
    const uint32_t hi = limbs[used - 1];
    const uint32_t mid = limbs[used - 2];
    const uint32_t lo = limbs[used - 3];
    int lead = 0;
    while (lead < 32 && (hi >> lead) != 0) ++lead;
    const uint64_t top =
        uint64_t{hi} << (64 - lead) | uint64_t{mid} << (32 - lead) | uint64_t{lo} >> lead;
    bool below = (uint64_t{lo} & ((uint64_t{1} << lead) - 1u)) != 0;
    for (int n = 0; n < used - 3 && !below; ++n) below = limbs[n] != 0;
    return ldexp(static_cast<double>(top | (below ? 1u : 0u)), 32 * (used - 3) + lead);
}

// The integer run from p to end: one leading "+", then decimal digits up to
// the first sign. Its exact value, rounded once to double where it exceeds
// 64 bits.
double integerRun(const char *text, int32_t p, int32_t end) {
    if (p < end && text[p] == '+') ++p;
    constexpr uint64_t kExactLimit = UINT64_MAX / 10u; // times ten plus 9 still fits
    uint64_t value = 0;
    for (int32_t q = p; q < end && isDecimalDigit(text[q]); ++q) {
        if (value >= kExactLimit) return roundedDigits(text, p, end);
        value = value * 10u + digitValue(text[q]);
    }
    return static_cast<double>(value);
}

// At most this many fraction digits count after the leading zeros: 19 digits
// always fit 64 bits, and those after them change the fraction by less than
// a hundredth of its last place in double.
constexpr int kFractionDigits = 19;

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
        while (i < end && isNumberChar(text[i])) ++i;
        value = integerRun(text, p, i);
        int32_t j = i + 1;
        if (i < end && text[i] == '.' && j < end && isDecimalDigit(text[j])) {
            // The fraction F / scale: the leading zeros and the digits taken
            // each multiply scale by ten; the digits past those are passed over.
            int32_t k = j;
            double scale = 1.0;
            while (k < end && text[k] == '0') {
                ++k;
                scale *= 10.0;
            }
            uint64_t fraction = 0;
            for (int taken = 0; k < end && isDecimalDigit(text[k]); ++k) {
                if (taken == kFractionDigits) continue;
                fraction = fraction * 10u + digitValue(text[k]);
                scale *= 10.0;
                ++taken;
            }
            value = value + static_cast<double>(fraction) / scale;
        }
    }
    return rounded(negative ? -value : value);
}
