// The real conversions once summed their digit runs and exponent in 32 bits,
// which wrapped. Both are kept here as they were, each with 64-bit shadows of
// those sums that tell when a run wrapped: wherever none did, the reader's
// result must be the old one to the last bit; where one did, the old result
// was wrong and the reader's is the number written.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "xmlmin.h"

using namespace std::string_view_literals;

namespace {

// A sum of decimal digits beside its 32-bit counterpart; set once the digits'
// value passed 2^31 - 1, where reading the 32 bits as signed no longer gives it.
struct Shadow {
    uint64_t value = 0;
    bool wrapped = false;
    void add(unsigned digit) {
        if (wrapped) return;
        value = value * 10u + digit;
        wrapped = value > INT32_MAX;
    }
};

long double oldScale(long double value, int64_t exponent) {
    for (; exponent > 0; --exponent) {
        if (value == 0.0L || !std::isfinite(value)) return value;
        value *= 10.0L;
    }
    for (; exponent < 0; ++exponent) {
        if (value == 0.0L || !std::isfinite(value)) return value;
        value /= 10.0L;
    }
    return value;
}

// The real-number reader with its 32-bit integer part and exponent.
long double oldGetReal(const char *text, int32_t count, bool *wrapped) {
    Shadow integerShadow;
    Shadow exponentShadow;
    *wrapped = false;
    if (count <= 0) return 0.0L;
    int32_t i = 0;
    long double sign = 1.0L;
    if (text[0] == '-') {
        sign = -1.0L;
        i = 1;
    }
    if (i >= count) return sign * 0.0L;

    uint32_t integer = 0;
    long double fraction = 0.0L;
    bool exponentFollows = false;
    for (; i < count; ++i) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        if (c >= '0' && c <= '9') {
            integer = integer * 10u + (c - '0');
            integerShadow.add(c - '0');
        } else if (c == 'e' || c == 'E') {
            exponentFollows = true;
            ++i;
            break;
        } else if (c == '.') {
            ++i;
            long double numerator = 0.0L;
            long double divisor = 1.0L;
            for (; i < count; ++i) {
                const unsigned f = static_cast<unsigned char>(text[i]);
                if (f >= '0' && f <= '9') {
                    const long double next = divisor * 10.0L;
                    if (next <= LDBL_MAX) {
                        numerator = numerator * 10.0L + static_cast<long double>(f - '0');
                        divisor = next;
                    }
                } else if (f == 'e' || f == 'E') {
                    exponentFollows = true;
                    ++i;
                    break;
                }
            }
            fraction = numerator / divisor;
            break;
        }
    }
    *wrapped = integerShadow.wrapped;
    const long double value =
        sign * (static_cast<long double>(static_cast<int32_t>(integer)) + fraction);
    if (!exponentFollows) return value;

    bool negative = false;
    if (i < count && text[i] == '-') {
        negative = true;
        ++i;
    }
    uint32_t exponent = 0;
    for (; i < count; ++i) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        if (c >= '0' && c <= '9') {
            exponent = exponent * 10u + (c - '0');
            exponentShadow.add(c - '0');
        }
    }
    *wrapped = *wrapped || exponentShadow.wrapped;
    if (exponent == 0) return value;
    const int64_t steps = static_cast<int32_t>(exponent);
    return oldScale(value, negative ? -steps : steps);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The shadow of the unsigned conversion over a run of digits and signs: one
// leading "+", then the digits up to the first sign.
bool runWraps(const char *text, int32_t p, int32_t end) {
    if (p < end && text[p] == '+') ++p;
    Shadow shadow;
    for (; p < end && isDigit(text[p]); ++p) shadow.add(static_cast<unsigned>(text[p] - '0'));
    return shadow.wrapped;
}

// The decimal conversion with both digit runs read as signed 32-bit integers.
double oldAtod(const char *text, int16_t start, int16_t end, bool *wrapped) {
    *wrapped = false;
    int32_t p = start;
    while (p < end && text[p] == ' ') ++p;
    bool negative = false;
    if (p < end && text[p] == '-') {
        negative = true;
        ++p;
    }
    double value = 0.0;
    if (p < end) {
        int32_t i = p;
        while (i < end && (isDigit(text[i]) || text[i] == '+' || text[i] == '-')) ++i;
        value = static_cast<int32_t>(
            Numbers_atou(text, static_cast<int16_t>(p), static_cast<int16_t>(i)));
        *wrapped = runWraps(text, p, i);
        const int32_t j = i + 1;
        if (i < end && text[i] == '.' && j < end && isDigit(text[j])) {
            int32_t k = j;
            double scale = 1.0;
            while (k < end && isDigit(text[k])) {
                ++k;
                scale *= 10.0;
            }
            const auto fraction = static_cast<int32_t>(
                Numbers_atou(text, static_cast<int16_t>(j), static_cast<int16_t>(k)));
            *wrapped = *wrapped || runWraps(text, j, k);
            value = value + fraction / scale;
        }
    }
    return negative ? -value : value;
}

bool sameBits(long double a, long double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return a == b && std::signbit(a) == std::signbit(b);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs in the shape of real values (sign, integer digits, fraction, exponent,
// with lengths on both sides of ten digits), and runs of characters drawn
// from the numbers' alphabet with anything in between.
std::vector<std::string> generatedRuns() {
    std::mt19937 random(20261225u); // fixed: the same table on every run
    auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    auto digits = [&](unsigned n) {
        std::string out;
        for (unsigned k = 0; k < n; ++k) out += static_cast<char>('0' + below(10));
        return out;
    };
    std::vector<std::string> runs;
    for (int n = 0; n < 40000; ++n) {
        std::string run;
        if (below(3) == 0) run += below(4) == 0 ? " -" : "-";
        if (below(6) == 0) run += '+';
        run += digits(below(13));
        if (below(3) != 0) run += "." + digits(below(16));
        if (below(4) == 0) {
            run += below(2) == 0 ? 'e' : 'E';
            if (below(2) == 0) run += '-';
            // Mostly short exponents, so that scaling stays cheap; sometimes
            // ten digits or more, around where 32 bits wrap.
            run += digits(below(8) == 0 ? 9 + below(3) : below(4));
        }
        runs.push_back(run);
    }
    static const char kAlphabet[] = "0123456789012345678901234567890123456789.-+eE ,x";
    for (int n = 0; n < 20000; ++n) {
        std::string run;
        for (unsigned k = below(24); k > 0; --k) run += kAlphabet[below(sizeof kAlphabet - 1)];
        runs.push_back(run);
    }
    // The largest values that 32 bits held, and the first ones they did not.
    for (const char *edge : {"2147483647", "2147483648", "4294967295", "4294967296"}) {
        for (const char *tail : {"", ".5", ".2147483647", ".2147483648", "e2147483647",
                                 "e-2147483648", "e0000000000000002"}) {
            runs.push_back(std::string(edge) + tail);
            runs.push_back("-" + std::string(edge) + tail);
            runs.push_back("0." + std::string(edge) + tail);
        }
    }
    return runs;
}

TEST(UnwrappedValues, RealReaderKeepsEveryValueThatDidNotWrap) {
    int compared = 0;
    int wrappedRuns = 0;
    for (const std::string &run : generatedRuns()) {
        const auto count = static_cast<int32_t>(run.size());
        bool wrapped = false;
        const long double before = oldGetReal(run.data(), count, &wrapped);
        if (wrapped) {
            ++wrappedRuns;
            continue;
        }
        ++compared;
        const long double now = XML_getReal(run.data(), count);
        ASSERT_TRUE(sameBits(now, before))
            << '"' << run << "\": " << std::hexfloat << now << ", before " << before;
    }
    // The table reaches both sides of the boundary.
    EXPECT_GT(compared, 40000);
    EXPECT_GT(wrappedRuns, 1000);
}

TEST(UnwrappedValues, DecimalConversionKeepsEveryValueThatDidNotWrap) {
    int compared = 0;
    int wrappedRuns = 0;
    for (const std::string &run : generatedRuns()) {
        const auto length = static_cast<int16_t>(run.size());
        // The whole run, and the run without its first and last characters.
        const int16_t spans[][2] = {{0, length},
                                    {1, static_cast<int16_t>(length > 0 ? length - 1 : 0)}};
        for (const auto &span : spans) {
            bool wrapped = false;
            const double before = oldAtod(run.data(), span[0], span[1], &wrapped);
            if (wrapped) {
                ++wrappedRuns;
                continue;
            }
            ++compared;
            const double now = Numbers_atod(run.data(), span[0], span[1]);
            ASSERT_TRUE(sameBits(now, before))
                << '"' << run << "\" from " << span[0] << " to " << span[1] << ": " << std::hexfloat
                << now << ", before " << before;
        }
    }
    EXPECT_GT(compared, 80000);
    EXPECT_GT(wrappedRuns, 1000);
}

// Values of real files that 32 bits corrupted: what the old conversions gave,
// and what the reader gives now.
TEST(UnwrappedValues, WrappedValuesAreReadAsWritten) {
    const struct {
        std::string_view run;
        double before;
        double now;
    } reals[] = {
        {"4294967296"sv, 0.0, 4294967296.0},
        {"99999999999"sv, 1215752191.0, 99999999999.0},
        {"1700000000123"sv, -807049093.0, 1700000000123.0}, // a time in milliseconds
        {"1e4294967297"sv, 10.0, HUGE_VAL},                 // exponent wrapped to 1
    };
    for (const auto &row : reals) {
        const auto count = static_cast<int32_t>(row.run.size());
        bool wrapped = false;
        EXPECT_EQ(static_cast<double>(oldGetReal(row.run.data(), count, &wrapped)), row.before)
            << row.run;
        EXPECT_TRUE(wrapped) << row.run;
        EXPECT_EQ(static_cast<double>(XML_getReal(row.run.data(), count)), row.now) << row.run;
    }

    const struct {
        std::string_view span;
        double before; // written to the shown digits
        double now;
    } decimals[] = {
        {"-36.84846183015"sv, -35.98946837095, -36.84846183015},
        {"174.77633315123"sv, 174.00323903795, 174.77633315123},
        {"2147483648.5"sv, -2147483647.5, 2147483648.5},
        {"4294967295.5"sv, -0.5, 4294967295.5},
    };
    for (const auto &row : decimals) {
        const auto end = static_cast<int16_t>(row.span.size());
        bool wrapped = false;
        EXPECT_NEAR(oldAtod(row.span.data(), 0, end, &wrapped), row.before, 1e-9) << row.span;
        EXPECT_TRUE(wrapped) << row.span;
        EXPECT_NEAR(Numbers_atod(row.span.data(), 0, end), row.now, 1e-12) << row.span;
    }
}

} // namespace
