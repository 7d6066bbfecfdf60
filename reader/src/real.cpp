// The lenient real-number reader behind the real attribute getters.
#include <float.h>
#include <math.h>

#include "internal.h"

using namespace xmlmin;

namespace {

bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }
bool isMarker(unsigned c) { return c == 'e' || c == 'E'; }

// The digits of the integer part, summed exactly in 64 bits for as long as
// the sum fits, so every integer part below 2^64 is exact up to its one
// conversion to long double; from there on each digit is one rounded step in
// extended precision, so a long run grows towards infinity and never wraps.
// A run of at most kShortRun characters holds too few digits to pass 2^63,
// so its sum needs none of these checks (Short = true).
constexpr int32_t kShortRun = 18;

template <bool Short> class IntegerPart;

template <> class IntegerPart<true> {
  public:
    void append(unsigned digit) { exact_ = exact_ * 10u + digit; }
    // Below 2^63: the signed conversion, which needs no correction.
    long double value() const { return static_cast<long double>(static_cast<int64_t>(exact_)); }

  private:
    uint64_t exact_ = 0;
};

template <> class IntegerPart<false> {
  public:
    void append(unsigned digit) {
        if (!wide_) {
            if (exact_ < kLast || (exact_ == kLast && digit <= kLastDigit)) {
                exact_ = exact_ * 10u + digit;
                return;
            }
            value_ = static_cast<long double>(exact_);
            wide_ = true;
        }
        value_ = value_ * 10.0L + static_cast<long double>(digit);
    }
    long double value() const { return wide_ ? value_ : static_cast<long double>(exact_); }

  private:
    // The largest sum that one more digit may follow, and the largest digit
    // that may follow it, without passing 2^64 - 1.
    static constexpr uint64_t kLast = UINT64_MAX / 10u;
    static constexpr unsigned kLastDigit = UINT64_MAX % 10u;
    uint64_t exact_ = 0;
    long double value_ = 0.0L;
    bool wide_ = false;
};

// The exponent's digits, saturating at the largest 32-bit exponent: one that
// large already scales every value to zero or infinity.
constexpr uint32_t kMaxExponent = INT32_MAX;

uint32_t appendExponentDigit(uint32_t exponent, unsigned digit) {
    const uint64_t next = uint64_t{exponent} * 10u + digit;
    return next < kMaxExponent ? static_cast<uint32_t>(next) : kMaxExponent;
}

// Scales value by ten, one rounded step per unit of the exponent. Once the
// value is zero, infinite or NaN no further step can change it, so the loop
// stops there and even an exponent of a billion costs a few thousand steps.
long double scale(long double value, int64_t exponent) {
    for (; exponent > 0; --exponent) {
        if (value == 0.0L || !isfinite(value)) return value;
        value *= 10.0L;
    }
    for (; exponent < 0; ++exponent) {
        if (value == 0.0L || !isfinite(value)) return value;
        value /= 10.0L;
    }
    return value;
}

template <bool Short> long double readReal(const char *text, int32_t count) {
    int32_t i = 0;
    long double sign = 1.0L;
    if (text[0] == '-') {
        sign = -1.0L;
        i = 1;
    }
    if (i >= count) return sign * 0.0L;

    IntegerPart<Short> integer;
    long double fraction = 0.0L;
    bool exponentFollows = false;

    for (; i < count; ++i) { // integer phase
        unsigned c = byteAt(text, i);
        if (isDigit(c)) {
            integer.append(c - '0');
        } else if (isMarker(c)) {
            exponentFollows = true;
            ++i;
            break;
        } else if (c == '.') {
            ++i;
            // Fraction phase. A digit that would make the divisor overflow is
            // no longer taken: it could only turn the value into NaN.
            long double numerator = 0.0L;
            long double divisor = 1.0L;
            for (; i < count; ++i) {
                unsigned f = byteAt(text, i);
                if (isDigit(f)) {
                    long double next = divisor * 10.0L;
                    if (next <= LDBL_MAX) {
                        numerator = numerator * 10.0L + static_cast<long double>(f - '0');
                        divisor = next;
                    }
                } else if (isMarker(f)) {
                    exponentFollows = true;
                    ++i;
                    break;
                }
            }
            fraction = numerator / divisor;
            break;
        }
    }

    const long double value = sign * (integer.value() + fraction);
    if (!exponentFollows) return value;

    // Exponent phase: an optional "-", then every digit to the end of the run.
    bool negative = false;
    if (i < count && text[i] == '-') {
        negative = true;
        ++i;
    }
    uint32_t exponent = 0;
    for (; i < count; ++i) {
        unsigned c = byteAt(text, i);
        if (isDigit(c)) exponent = appendExponentDigit(exponent, c - '0');
    }
    if (exponent == 0) return value;
    const int64_t steps = exponent;
    return scale(value, negative ? -steps : steps);
}

} // namespace

XMLMIN_API long double XML_getReal(const char *text, int32_t count) {
    if (count <= 0) return 0.0L;
    return count <= kShortRun ? readReal<true>(text, count) : readReal<false>(text, count);
}
