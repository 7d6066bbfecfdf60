// The lenient real-number reader: every digit counts for the part being read,
// everything else is passed over, and the exponent scales by single steps.
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "guarded_text.h"
#include "test_support.h"
#include "xmlmin.h"

using namespace std::string_view_literals;

namespace {

// The reader's rounding, modelled in the test: ten times (or a tenth of) the
// value, once per unit of the exponent, each step rounded in long double.
long double tenSteps(long double value, int exponent) {
    for (; exponent > 0; --exponent) value *= 10.0L;
    for (; exponent < 0; ++exponent) value /= 10.0L;
    return value;
}

// The fraction of a run of digits: numerator and divisor built digit by digit
// in long double, then one division.
long double fractionOf(std::string_view digits) {
    long double numerator = 0.0L;
    long double divisor = 1.0L;
    for (char c : digits) {
        numerator = numerator * 10.0L + static_cast<long double>(c - '0');
        divisor = divisor * 10.0L;
    }
    return numerator / divisor;
}

bool sameReal(long double a, long double b) {
    if (std::isnan(a) || std::isnan(b)) return false;
    return a == b && std::signbit(a) == std::signbit(b);
}

constexpr int32_t kWhole = INT32_MAX; // count = the whole text

struct RealCase {
    const char *name;
    std::string_view text;
    int32_t count; // kWhole for the text's length
    long double expected;
};

// Rows print as their names.
using xmltest::operator<<;

const RealCase kRealCases[] = {
    {"count_zero_is_positive_zero", "12"sv, 0, 0.0L},
    {"negative_count_is_positive_zero", "12"sv, -1, 0.0L},
    {"negative_count_ignores_minus", "-5"sv, -5, 0.0L},
    {"lone_minus_is_negative_zero", "-"sv, kWhole, -0.0L},
    {"minus_zero_is_negative_zero", "-0"sv, kWhole, -0.0L},
    {"integer", "12"sv, kWhole, 12.0L},
    {"count_cuts_integer", "12"sv, 1, 1.0L},
    {"fraction", "1.5"sv, kWhole, 0x1.8p+0L},
    {"negative_with_exponent", "-2.5e2"sv, kWhole, -0x1.f4p+7L},
    {"upper_case_marker", "3.25E1"sv, kWhole, 0x1.04p+5L},
    {"negative_exponent_divides_step_by_step", "1e-3"sv, kWhole, tenSteps(1.0L, -3)},
    {"fraction_then_negative_exponent", "2.5e-1"sv, kWhole, tenSteps(2.5L, -1)},
    {"point_last", "7."sv, kWhole, 7.0L},
    {"no_integer_digits", ".5"sv, kWhole, 0x1p-1L},
    {"minus_point", "-.5"sv, kWhole, -0x1p-1L},
    {"point_then_marker", "1.e2"sv, kWhole, 100.0L},
    {"plus_in_exponent_passed_over", "1e+3"sv, kWhole, 1000.0L},
    {"marker_last", "1e"sv, kWhole, 1.0L},
    {"fraction_then_marker_last", "1.5e"sv, kWhole, 0x1.8p+0L},
    {"marker_and_minus_last", "1e-"sv, kWhole, 1.0L},
    {"second_exponent_minus_passed_over", "1e--3"sv, kWhole, tenSteps(1.0L, -3)},
    {"minus_not_first_passed_over", " -5"sv, kWhole, 5.0L},
    {"second_minus_passed_over", "--5"sv, kWhole, -5.0L},
    {"plus_passed_over", "+5"sv, kWhole, 5.0L},
    {"trailing_minus_passed_over", "5-"sv, kWhole, 5.0L},
    {"comma_passed_over", "1,5"sv, kWhole, 15.0L},
    {"blank_passed_over", "1 000"sv, kWhole, 1000.0L},
    {"second_point_passed_over", "1.2.3"sv, kWhole, 1.0L + fractionOf("23")},
    {"exponent_digits_need_not_be_adjacent", "1e2.5"sv, kWhole, tenSteps(1.0L, 25)},
    {"second_marker_passed_over", "1.2e3e4"sv, kWhole, tenSteps(1.0L + fractionOf("2"), 34)},
    {"marker_first", "e5"sv, kWhole, 0.0L},
    {"marker_alone", "E"sv, kWhole, 0.0L},
    {"letters_only", "abc"sv, kWhole, 0.0L},
    {"hex_prefix_not_read", "0x1E"sv, kWhole, 1.0L},
    {"tenth", "0.1"sv, kWhole, fractionOf("1")},
    {"twenty_fraction_digits", "3.14159265358979323846"sv, kWhole,
     3.0L + fractionOf("14159265358979323846")},
    {"largest_integer_part", "2147483647.5"sv, kWhole, 2147483647.0L + 0x1p-1L},
    // Integer parts and exponents beyond 32 bits keep their value; 32-bit
    // ones gave 0, 1215752191, -5, 1e10, -0.1 and 0 for these rows.
    {"integer_part_beyond_32_bits", "4294967296"sv, kWhole, 0x1p+32L},
    {"eleven_nines", "99999999999"sv, kWhole, 0x1.74876e7ffp+36L},
    {"large_integer_part_with_fraction", "-4294967296.5e1"sv, kWhole, -0x1.40000000ap+35L},
    {"exponent_saturates_instead_of_wrapping", "1e4294967306"sv, kWhole, HUGE_VALL},
    {"negative_exponent_saturates", "-1e-4294967297"sv, kWhole, -0.0L},
    {"saturated_exponent_of_zero", "0e99999999999"sv, kWhole, 0.0L},
    {"exponent_scales_fraction_sum", "-1.25e-2"sv, kWhole, tenSteps(-0x1.4p+0L, -2)},
    // Octal escapes ("\000", "\345") end after three digits, so the next
    // character stays separate.
    {"nul_passed_over", "1\0002"sv, kWhole, 12.0L},
    {"high_byte_is_no_marker", "1\3452"sv, kWhole, 12.0L},
    {"high_byte_is_no_digit", "\2675"sv, kWhole, 5.0L},
    {"count_ends_before_exponent", "1.5e3"sv, 3, 0x1.8p+0L},
    {"count_ends_after_point", "2.5"sv, 2, 2.0L},
    {"count_ends_after_minus", "-5"sv, 1, -0.0L},
    {"count_ends_before_exponent_digits", "1e-35"sv, 3, 1.0L},
};

class RealReader : public testing::TestWithParam<RealCase> {};

TEST_P(RealReader, ConvertsRun) {
    const RealCase &row = GetParam();
    const int32_t count = row.count == kWhole ? static_cast<int32_t>(row.text.size()) : row.count;
    const long double got = XML_getReal(row.text.data(), count);
    EXPECT_TRUE(sameReal(got, row.expected))
        << std::hexfloat << "got " << got << ", expected " << row.expected;
}

INSTANTIATE_TEST_SUITE_P(Rows, RealReader, testing::ValuesIn(kRealCases),
                         xmltest::rowName<RealCase>);

TEST(RealReaderBounds, ReadsNothingAtOrBeyondCount) {
    // Each text ends at the last readable byte; one more byte read faults.
    GuardedText guard;
    ASSERT_TRUE(guard.ready());
    const struct {
        std::string_view text;
        long double expected;
    } runs[] = {
        {"12"sv, 12.0L}, {"1.5"sv, 0x1.8p+0L},  {"7."sv, 7.0L}, {"1e"sv, 1.0L},
        {"1e-"sv, 1.0L}, {"1.5e"sv, 0x1.8p+0L}, {"-"sv, -0.0L}, {"2e1"sv, 20.0L},
    };
    for (const auto &run : runs) {
        const char *at = guard.place(run.text);
        const long double got = XML_getReal(at, static_cast<int32_t>(run.text.size()));
        EXPECT_TRUE(sameReal(got, run.expected)) << run.text;
    }
    EXPECT_TRUE(sameReal(XML_getReal(guard.place(""sv), 0), 0.0L));
}

// Exponents far beyond the range, and fractions whose divisor would overflow,
// end in a few thousand steps with the limit value, never NaN.
std::string nines(size_t n) { return std::string(n, '9'); }

TEST(RealReaderBounds, HugeExponentGivesInfinity) {
    EXPECT_EQ(XML_getReal("1e999999999", 11), HUGE_VALL);
    EXPECT_EQ(XML_getReal("-1e999999999", 12), -HUGE_VALL);
}

TEST(RealReaderBounds, HugeNegativeExponentGivesSignedZero) {
    EXPECT_TRUE(sameReal(XML_getReal("1e-999999999", 12), 0.0L));
    EXPECT_TRUE(sameReal(XML_getReal("-1e-999999999", 13), -0.0L));
}

// The integer part one digit at a time: ten times the value plus the digit,
// each step rounded in long double.
long double integerOf(std::string_view digits) {
    long double value = 0.0L;
    for (char c : digits) value = value * 10.0L + static_cast<long double>(c - '0');
    return value;
}

TEST(RealReaderBounds, IntegerPartExactBelow2To64ThenRoundedPerDigit) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double holds fewer than 64 bits";
    const struct {
        std::string_view text;
        long double expected;
    } runs[] = {
        // The longest runs summed without checks, and the first ones with.
        {"999999999999999999"sv, static_cast<long double>(UINT64_C(999999999999999999))},
        {"-99999999999999999"sv, -static_cast<long double>(UINT64_C(99999999999999999))},
        {"9999999999999999999"sv, static_cast<long double>(UINT64_C(9999999999999999999))},
        {"18446744073709551615"sv, 0x1.fffffffffffffffep+63L},
        {"18446744073709551616"sv, 0x1p+64L},
        // With 64 bits, 2^64 + 1 and 2^64 + 3 lie halfway between two
        // neighbours and go to the even one; a wider long double (binary128
        // on aarch64 and s390x) holds them exactly.
        {"18446744073709551617"sv, LDBL_MANT_DIG > 64 ? 0x1p+64L + 1 : 0x1p+64L},
        {"18446744073709551619"sv, LDBL_MANT_DIG > 64 ? 0x1p+64L + 3 : 0x1.0000000000000004p+64L},
        {"123456789012345678901234567890"sv, integerOf("123456789012345678901234567890")},
        {"1234567890123456789012345.5e-3"sv,
         tenSteps(integerOf("1234567890123456789012345") + 0x1p-1L, -3)},
    };
    for (const auto &run : runs) {
        const long double got = XML_getReal(run.text.data(), static_cast<int32_t>(run.text.size()));
        EXPECT_TRUE(sameReal(got, run.expected))
            << run.text << ": " << std::hexfloat << got << ", expected " << run.expected;
    }
}

TEST(RealReaderBounds, IntegerPartBeyondRangeIsInfinity) {
    const std::string digits = nines(6000);
    const std::string runs[] = {digits, digits + ".5", digits + "e-999999999"};
    for (const std::string &run : runs) {
        EXPECT_EQ(XML_getReal(run.data(), static_cast<int32_t>(run.size())), HUGE_VALL);
        const std::string negative = "-" + run;
        EXPECT_EQ(XML_getReal(negative.data(), static_cast<int32_t>(negative.size())), -HUGE_VALL);
    }
}

TEST(RealReaderBounds, FractionWithinRangeKeepsStepwiseResult) {
    // Four thousand digits keep the divisor finite: the plain digit-by-digit
    // result stands, to the last bit.
    const std::string digits = nines(4000);
    const std::string text = "0." + digits;
    const long double got = XML_getReal(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_TRUE(sameReal(got, fractionOf(digits))) << std::hexfloat << got;
}

TEST(RealReaderBounds, OverlongFractionStaysFiniteNearOne) {
    const std::string text = "0." + nines(5000);
    const long double got = XML_getReal(text.data(), static_cast<int32_t>(text.size()));
    ASSERT_TRUE(std::isfinite(got)) << got;
    EXPECT_NEAR(static_cast<double>(got), 1.0, 1e-15);
    // The digits that would overflow the divisor are dropped; the ones kept
    // give the plain result of the longest fraction whose divisor is finite.
    long double divisor = 1.0L;
    size_t kept = 0;
    while (std::isfinite(divisor * 10.0L)) {
        divisor *= 10.0L;
        ++kept;
    }
    EXPECT_TRUE(sameReal(got, fractionOf(nines(kept)))) << std::hexfloat << got;
}

TEST(RealReaderBounds, OverlongFractionWithHugeExponentIsInfinity) {
    const std::string up = "0." + nines(5000) + "e999999999";
    EXPECT_EQ(XML_getReal(up.data(), static_cast<int32_t>(up.size())), HUGE_VALL);
    const std::string down = "-0." + nines(5000) + "e-999999999";
    EXPECT_TRUE(sameReal(XML_getReal(down.data(), static_cast<int32_t>(down.size())), -0.0L));
}

TEST(RealReaderBounds, ExtremeRunsReturnQuickly) {
    const std::string longFraction = "0." + nines(5000);
    const std::string longThenHuge = longFraction + "e999999999";
    const std::string runs[] = {"1e999999999", "-1e999999999", "1e-999999999", longFraction,
                                longThenHuge};
    int nanCount = 0;
    const auto begin = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::steady_clock::duration::zero();
    // A reader that takes one step per unit of a billion would run for hours:
    // the loop gives up once the second (natively) is spent.
    const auto limit = std::chrono::seconds(1) * xmltest::kTimeFactor;
    for (int i = 0; i < 1000 && elapsed < limit; ++i) {
        const std::string &run = runs[i % 5];
        if (std::isnan(XML_getReal(run.data(), static_cast<int32_t>(run.size())))) ++nanCount;
        elapsed = std::chrono::steady_clock::now() - begin;
    }
    EXPECT_EQ(nanCount, 0);
    using std::chrono::milliseconds;
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(elapsed).count(),
              std::chrono::duration_cast<milliseconds>(limit).count());
}

} // namespace
