// The number and word routines on spans copied into exactly sized heap
// buffers, so that a read outside the span's array is caught, compared with
// small models written from their rules.
//
// Input: a mode byte, start and end (16 bits each), the radix (16 bits),
// then the text. Mode bit 0 clear: start and end are placed inside the text
// (start <= end). Bit 0 set: they are taken as given but put in order
// start >= end, where nothing may be read at all.
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "harness.h"

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int digitModel(unsigned char c, int radix) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v >= 0 && v < radix ? v : -1;
}

uint32_t digitsModel(const unsigned char *t, int32_t p, int32_t end) {
    if (p < end && t[p] == '+') ++p;
    uint32_t value = 0;
    uint32_t radix = 10;
    for (; p < end; ++p) {
        int d = digitModel(t[p], static_cast<int>(radix));
        if (d >= 0) {
            value = value * radix + static_cast<uint32_t>(d);
        } else if (t[p] == 'x' || t[p] == 'X') {
            radix = 16;
        } else {
            break;
        }
    }
    return value;
}

uint32_t atouModel(const unsigned char *t, int32_t p, int32_t end) {
    while (p < end && t[p] == ' ') ++p;
    return digitsModel(t, p, end);
}

int32_t atolModel(const unsigned char *t, int32_t p, int32_t end) {
    while (p < end && t[p] == ' ') ++p;
    bool negative = false;
    if (p < end && t[p] == '-') {
        negative = true;
        ++p;
        while (p < end && t[p] == ' ') ++p;
    }
    uint32_t v = digitsModel(t, p, end);
    return static_cast<int32_t>(negative ? 0u - v : v);
}

// Decimal conversion with 32-bit digit runs, as it once was: I and F read as
// signed 32-bit integers. *wrapped tells whether either run's value exceeds
// 2^31 - 1, where this differs from the conversion.
bool above31Bits(const unsigned char *t, int32_t p, int32_t end) {
    if (p < end && t[p] == '+') ++p;
    uint64_t value = 0;
    for (; p < end && isDigit(t[p]); ++p) {
        value = value * 10 + (t[p] - '0');
        if (value > INT32_MAX) return true;
    }
    return false;
}

double atodModel32(const unsigned char *t, int32_t p, int32_t end, bool *wrapped) {
    *wrapped = false;
    while (p < end && t[p] == ' ') ++p;
    bool negative = false;
    if (p < end && t[p] == '-') {
        negative = true;
        ++p;
    }
    if (p >= end) return negative ? -0.0 : 0.0;
    int32_t i = p;
    while (i < end && (isDigit(t[i]) || t[i] == '+' || t[i] == '-')) ++i;
    *wrapped = above31Bits(t, p, i);
    double value = static_cast<int32_t>(digitsModel(t, p, i));
    if (i < end && t[i] == '.' && i + 1 < end && isDigit(t[i + 1])) {
        int32_t k = i + 1;
        double scale = 1.0;
        while (k < end && isDigit(t[k])) {
            ++k;
            scale *= 10.0;
        }
        *wrapped = *wrapped || above31Bits(t, i + 1, k);
        value = value + static_cast<int32_t>(digitsModel(t, i + 1, k)) / scale;
    }
    return negative ? -value : value;
}

// The exact value of a run of decimal digits, rounded to the nearest double
// (ties to even). The digits are halved again and again, each remainder the
// next bit from the lowest; then the top 53 bits are rounded by hand.
double nearestDouble(const unsigned char *t, int32_t p, int32_t end) {
    std::vector<int> digits;
    for (; p < end && isDigit(t[p]); ++p) {
        if (digits.empty() && t[p] == '0') continue;
        digits.push_back(t[p] - '0');
    }
    if (digits.size() > 309) return HUGE_VAL; // at least 10^309, beyond 2^1024
    std::vector<int> bits;
    size_t first = 0; // digits before this one are zero
    while (first < digits.size()) {
        int remainder = 0;
        for (size_t q = first; q < digits.size(); ++q) {
            const int current = remainder * 10 + digits[q];
            digits[q] = current / 2;
            remainder = current % 2;
        }
        bits.push_back(remainder);
        while (first < digits.size() && digits[first] == 0) ++first;
    }
    const int n = static_cast<int>(bits.size());
    const int low = n > 53 ? n - 53 : 0; // the lowest bit kept
    double mantissa = 0.0;
    for (int q = n - 1; q >= low; --q) mantissa = mantissa * 2.0 + bits[static_cast<size_t>(q)];
    if (low > 0) {
        const bool half = bits[static_cast<size_t>(low - 1)] != 0;
        bool below = false;
        for (int q = 0; q < low - 1; ++q) below = below || bits[static_cast<size_t>(q)] != 0;
        const bool odd = bits[static_cast<size_t>(low)] != 0;
        if (half && (below || odd)) mantissa += 1.0;
    }
    return ldexp(mantissa, low);
}

// Decimal conversion: the integer run's exact value rounded once, plus the
// fraction's leading zeros and at most 19 significant digits over 10^n.
double atodModel(const unsigned char *t, int32_t p, int32_t end) {
    while (p < end && t[p] == ' ') ++p;
    bool negative = false;
    if (p < end && t[p] == '-') {
        negative = true;
        ++p;
    }
    if (p >= end) return negative ? -0.0 : 0.0;
    int32_t i = p;
    while (i < end && (isDigit(t[i]) || t[i] == '+' || t[i] == '-')) ++i;
    double value = nearestDouble(t, p < i && t[p] == '+' ? p + 1 : p, i);
    if (i < end && t[i] == '.' && i + 1 < end && isDigit(t[i + 1])) {
        int32_t k = i + 1;
        int taken = 0;
        while (k < end && t[k] == '0') {
            ++k;
            ++taken;
        }
        const int32_t significant = k;
        while (k < end && isDigit(t[k]) && k - significant < 19) ++k;
        taken += k - significant;
        double scale = 1.0;
        for (int q = 0; q < taken; ++q) scale *= 10.0;
        value = value + nearestDouble(t, significant, k) / scale;
    }
    return negative ? -value : value;
}

int32_t nextModel(const unsigned char *t, int32_t start, int32_t end) {
    if (start >= end) return start;
    for (int32_t q = start; q < end; ++q) {
        if (t[q] == 0 || strchr(",;:=*/", t[q]) != nullptr) return q;
    }
    return end;
}

// The real-number reader's rules with 32-bit integer part and exponent, as
// they once were; false where those would wrap, where the reader differs.
bool realModel32(const unsigned char *t, int32_t count, long double *out) {
    if (count <= 0) {
        *out = 0.0L;
        return true;
    }
    int32_t i = 0;
    long double sign = 1.0L;
    if (t[0] == '-') {
        sign = -1.0L;
        i = 1;
    }
    uint64_t integer = 0;
    long double numerator = 0.0L;
    long double divisor = 1.0L;
    bool exponentFollows = false;
    bool inFraction = false;
    for (; i < count; ++i) {
        unsigned char c = t[i];
        if (isDigit(c)) {
            if (!inFraction) {
                integer = integer * 10 + (c - '0');
                if (integer > INT32_MAX) return false;
            } else if (divisor * 10.0L <= LDBL_MAX) {
                numerator = numerator * 10.0L + (c - '0');
                divisor *= 10.0L;
            }
        } else if (c == 'e' || c == 'E') {
            exponentFollows = true;
            ++i;
            break;
        } else if (c == '.' && !inFraction) {
            inFraction = true;
        }
    }
    long double value = sign * (static_cast<long double>(integer) + numerator / divisor);
    if (exponentFollows) {
        bool negative = i < count && t[i] == '-';
        if (negative) ++i;
        uint64_t exponent = 0;
        for (; i < count; ++i) {
            if (!isDigit(t[i])) continue;
            exponent = exponent * 10 + (t[i] - '0');
            if (exponent > INT32_MAX) return false;
        }
        // Once zero, infinite or NaN the value no longer changes.
        for (uint64_t k = 0; k < exponent && value != 0.0L && isfinite(value); ++k)
            value = negative ? value / 10.0L : value * 10.0L;
    }
    *out = value;
    return true;
}

// The real-number reader's rules: the integer part one rounded extended step
// per digit (exact below 2^64 where long double holds 64 bits), the exponent
// saturating at 2^31 - 1.
long double realModel(const unsigned char *t, int32_t count) {
    if (count <= 0) return 0.0L;
    int32_t i = 0;
    long double sign = 1.0L;
    if (t[0] == '-') {
        sign = -1.0L;
        i = 1;
    }
    long double integer = 0.0L;
    long double numerator = 0.0L;
    long double divisor = 1.0L;
    bool exponentFollows = false;
    bool inFraction = false;
    for (; i < count; ++i) {
        unsigned char c = t[i];
        if (isDigit(c)) {
            if (!inFraction) {
                integer = integer * 10.0L + (c - '0');
            } else if (divisor * 10.0L <= LDBL_MAX) {
                numerator = numerator * 10.0L + (c - '0');
                divisor *= 10.0L;
            }
        } else if (c == 'e' || c == 'E') {
            exponentFollows = true;
            ++i;
            break;
        } else if (c == '.' && !inFraction) {
            inFraction = true;
        }
    }
    long double value = sign * (integer + numerator / divisor);
    if (!exponentFollows) return value;
    bool negative = i < count && t[i] == '-';
    if (negative) ++i;
    uint64_t exponent = 0;
    for (; i < count; ++i) {
        if (isDigit(t[i]) && exponent <= INT32_MAX) exponent = exponent * 10 + (t[i] - '0');
    }
    if (exponent > INT32_MAX) exponent = INT32_MAX;
    for (uint64_t k = 0; k < exponent && value != 0.0L && isfinite(value); ++k)
        value = negative ? value / 10.0L : value * 10.0L;
    return value;
}

// Where long double is no wider than double, the model's per-digit steps
// round from 2^53 on, while the reader stays exact to 2^64.
constexpr bool kWideLongDouble = LDBL_MANT_DIG >= 64;

bool sameBits(long double a, long double b) {
    if (isnan(a) && isnan(b)) return true;
    return a == b && signbit(a) == signbit(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Header h{data, size};
    const uint8_t mode = h.take();
    auto start = static_cast<int16_t>(h.take16());
    auto end = static_cast<int16_t>(h.take16());
    const auto radix = static_cast<int16_t>(h.take16());
    size_t n = h.size < 32767 ? h.size : 32767;

    // Exactly the input's bytes, on the heap; the pointer for an empty text
    // still points at no readable byte.
    auto *text = static_cast<char *>(malloc(n == 0 ? 1 : n));
    if (n > 0) memcpy(text, h.data, n);
    const auto *t = reinterpret_cast<const unsigned char *>(text);

    if ((mode & 1) == 0) {
        // Inside the array: 0 <= start <= end <= n.
        const auto s = static_cast<int32_t>(static_cast<uint16_t>(start) % (n + 1));
        const auto room = static_cast<int32_t>(n) - s;
        const auto e = s + static_cast<int32_t>(static_cast<uint16_t>(end) % (room + 1));
        start = static_cast<int16_t>(s);
        end = static_cast<int16_t>(e);
    } else if (start < end) {
        int16_t swap = start;
        start = end;
        end = swap;
    }

    FUZZ_CHECK(Numbers_atou(text, start, end) == atouModel(t, start, end));
    FUZZ_CHECK(Numbers_atol(text, start, end) == atolModel(t, start, end));
    const double d = Numbers_atod(text, start, end);
    const double dm = atodModel(t, start, end);
    FUZZ_CHECK(memcmp(&d, &dm, sizeof d) == 0);
    // Every value that 32-bit digit runs held is unchanged, bit for bit.
    bool wrapped = false;
    const double d32 = atodModel32(t, start, end, &wrapped);
    FUZZ_CHECK(wrapped || memcmp(&d, &d32, sizeof d) == 0);
    FUZZ_CHECK(Wrd_next(text, start, end) == nextModel(t, start, end));

    // The real reader takes a count from the start of the text.
    const int32_t count = (mode & 1) == 0 ? end - start : -static_cast<int32_t>(radix & 0x7FFF);
    const char *from = (mode & 1) == 0 ? text + start : text;
    const auto *run = reinterpret_cast<const unsigned char *>(from);
    const long double real = XML_getReal(from, count);
    if (kWideLongDouble) FUZZ_CHECK(sameBits(real, realModel(run, count)));
    long double expected32;
    if (realModel32(run, count, &expected32)) FUZZ_CHECK(sameBits(real, expected32));

    for (int c = 0; c < 256; ++c) {
        const int16_t digit = Numbers_getDigit(static_cast<char>(c), radix);
        FUZZ_CHECK(digit == digitModel(static_cast<unsigned char>(c), radix));
    }
    free(text);
    return 0;
}
