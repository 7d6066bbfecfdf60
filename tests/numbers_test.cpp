// Integer and decimal conversion of text spans: digit values, the switch to
// hexadecimal at an "x", signs, 32-bit wrap-around of the integers, decimal
// digit runs of any length, and span bounds.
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

using xmltest::endOf;
using xmltest::kEnd;

// ---- Numbers_getDigit ----

struct DigitCase {
    const char *name;
    char c;
    int16_t radix;
    int16_t value; // -1: no digit of that radix
};

// Rows print as their names.
using xmltest::operator<<;

const DigitCase kDigitCases[] = {
    {"seven_in_radix_8", '7', 8, 7},
    {"eight_in_radix_8", '8', 8, -1},
    {"nine_in_radix_9", '9', 9, -1},
    {"nine_in_radix_10", '9', 10, 9},
    {"a_in_radix_10", 'a', 10, -1},
    {"a_in_radix_11", 'a', 11, 10},
    {"upper_a_in_radix_11", 'A', 11, 10},
    {"f_in_radix_11", 'f', 11, -1},
    {"upper_f_in_radix_16", 'F', 16, 15},
    {"f_in_largest_radix", 'f', INT16_MAX, 15},
    {"g_in_radix_36", 'g', 36, -1},
    {"x_in_radix_16", 'x', 16, -1},
    {"x_in_radix_36", 'x', 36, -1},
    {"upper_x_in_radix_36", 'X', 36, -1},
    {"zero_in_radix_1", '0', 1, 0},
    {"zero_in_radix_0", '0', 0, -1},
    {"zero_in_radix_minus_1", '0', -1, -1},
    {"a_in_most_negative_radix", 'a', INT16_MIN, -1},
    {"space", ' ', 16, -1},
    {"nul", '\0', 16, -1},
    // Bytes above 127 whose low seven bits spell a digit are no digits.
    {"high_byte_over_zero", '\xB0', 16, -1},
    {"high_byte_over_upper_a", '\xC1', 16, -1},
    {"high_byte_over_f", '\xE6', 16, -1},
};

class DigitValue : public testing::TestWithParam<DigitCase> {};

TEST_P(DigitValue, ValueBelowRadixOrMinusOne) {
    const DigitCase &row = GetParam();
    EXPECT_EQ(Numbers_getDigit(row.c, row.radix), row.value);
}

INSTANTIATE_TEST_SUITE_P(Rows, DigitValue, testing::ValuesIn(kDigitCases),
                         xmltest::rowName<DigitCase>);

// ---- Numbers_atou and Numbers_atol ----

struct IntegerCase {
    const char *name;
    std::string_view text;
    int16_t start;
    int16_t end; // kEnd: the text's length
    uint32_t atou;
    int32_t atol;
};

const IntegerCase kIntegerCases[] = {
    {"decimal", "12"sv, 0, kEnd, 12, 12},
    {"space_then_plus", " +12"sv, 0, kEnd, 12, 12},
    {"hex_lower_prefix", "0x1F"sv, 0, kEnd, 31, 31},
    {"hex_upper_prefix", "0X1f"sv, 0, kEnd, 31, 31},
    {"x_among_digits_keeps_decimal_value", "12x3"sv, 0, kEnd, 195, 195},
    {"x_first", "x10"sv, 0, kEnd, 16, 16},
    {"second_x_changes_nothing", "0x1x2"sv, 0, kEnd, 18, 18},
    {"x_without_digits", "0x"sv, 0, kEnd, 0, 0},
    {"two_x", "xx"sv, 0, kEnd, 0, 0},
    {"letters", "abc"sv, 0, kEnd, 0, 0},
    {"hex_letter_ends_decimal", "1a"sv, 0, kEnd, 1, 1},
    {"non_hex_letter_after_x", "0xG1"sv, 0, kEnd, 0, 0},
    {"space_ends_number", "12 34"sv, 0, kEnd, 12, 12},
    {"point_ends_number", "1.5"sv, 0, kEnd, 1, 1},
    {"spaces_then_minus", "  -7"sv, 0, kEnd, 0, -7},
    {"spaces_after_minus", "-  7"sv, 0, kEnd, 0, -7},
    {"plus_after_minus", "-+7"sv, 0, kEnd, 0, -7},
    {"space_plus_after_minus", "- +7"sv, 0, kEnd, 0, -7},
    {"minus_after_plus", "+-7"sv, 0, kEnd, 0, 0},
    {"space_after_plus", "+ 7"sv, 0, kEnd, 0, 0},
    {"minus_zero", "-0"sv, 0, kEnd, 0, 0},
    {"lone_minus", "-"sv, 0, kEnd, 0, 0},
    {"empty", ""sv, 0, kEnd, 0, 0},
    {"spaces_only", "   "sv, 0, kEnd, 0, 0},
    {"tab_is_not_skipped", "\t12"sv, 0, kEnd, 0, 0},
    {"end_inside_text", "123"sv, 0, 2, 12, 12},
    {"start_and_end_inside_text", "123"sv, 1, 2, 2, 2},
    {"empty_span_at_end", "123"sv, 2, 2, 0, 0},
    {"start_beyond_end", "123"sv, 3, 2, 0, 0},
    {"span_after_sign", "-12"sv, 1, 3, 12, 12},
    {"span_ends_after_sign", "-12"sv, 0, 1, 0, 0},
    // Octal escapes ("\000", "\345") end after three digits, so the next
    // character stays separate.
    {"nul_ends_number", "7\0008"sv, 0, 3, 7, 7},
    {"high_byte_is_no_digit", "1\xB2"sv, 0, kEnd, 1, 1},
    {"high_byte_is_no_x", "1\3702"sv, 0, kEnd, 1, 1},
    {"largest_unsigned", "4294967295"sv, 0, kEnd, 4294967295u, -1},
    {"wraps_to_zero", "4294967296"sv, 0, kEnd, 0, 0},
    {"two_to_the_31", "2147483648"sv, 0, kEnd, 2147483648u, INT32_MIN},
    {"eight_hex_f", "0xFFFFFFFF"sv, 0, kEnd, 4294967295u, -1},
    {"hex_wraps", "0x100000001"sv, 0, kEnd, 1, 1},
    {"eleven_nines_wrap", "99999999999"sv, 0, kEnd, 1215752191u, 1215752191},
    {"most_negative", "-2147483648"sv, 0, kEnd, 0, INT32_MIN},
    {"negation_wraps", "-4294967295"sv, 0, kEnd, 0, 1},
};

class IntegerConversion : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerConversion, UnsignedAndSigned) {
    const IntegerCase &row = GetParam();
    const int16_t end = endOf(row.text, row.end);
    EXPECT_EQ(Numbers_atou(row.text.data(), row.start, end), row.atou);
    EXPECT_EQ(Numbers_atol(row.text.data(), row.start, end), row.atol);
}

INSTANTIATE_TEST_SUITE_P(Rows, IntegerConversion, testing::ValuesIn(kIntegerCases),
                         xmltest::rowName<IntegerCase>);

// ---- Numbers_atod ----

// Expected values follow the conversion's own arithmetic in double: the
// integer part I plus the fraction digits F divided by 10^n, then the sign.
// Where I or F exceed 2^53 their rounded values are written as hex floats.

// 10^n as the conversion builds its scale: n rounded steps in double, which
// are exact up to 10^22.
double tenTimes(int n) {
    double scale = 1.0;
    for (; n > 0; --n) scale *= 10.0;
    return scale;
}

struct DecimalCase {
    const char *name;
    std::string_view text;
    int16_t start;
    int16_t end;
    double expected;
};

const DecimalCase kDecimalCases[] = {
    {"empty", ""sv, 0, kEnd, 0.0},
    {"lone_minus_is_negative_zero", "-"sv, 0, kEnd, -0.0},
    {"minus_zero", "-0"sv, 0, kEnd, -0.0},
    {"minus_point", "-."sv, 0, kEnd, -0.0},
    {"point_alone", "."sv, 0, kEnd, 0.0},
    {"fraction_only", ".5"sv, 0, kEnd, 0.5},
    {"point_last", "3."sv, 0, kEnd, 3.0},
    {"negative_fraction", "-0.25"sv, 0, kEnd, -0.25},
    {"fraction", "1.25"sv, 0, kEnd, 1.25},
    {"fraction_zeros_count_in_scale", "1.05"sv, 0, kEnd, 1.0 + 5.0 / 100.0},
    {"leading_integer_zero", "012.05"sv, 0, kEnd, 12.0 + 5.0 / 100.0},
    {"three_fraction_digits", "123.456"sv, 0, kEnd, 123.0 + 456.0 / 1000.0},
    {"leading_spaces", "  7.5"sv, 0, kEnd, 7.5},
    {"negative", "-7.5"sv, 0, kEnd, -7.5},
    {"plus", "+7.5"sv, 0, kEnd, 7.5},
    {"minus_plus", "-+7.5"sv, 0, kEnd, -7.5},
    {"space_after_minus_is_negative_zero", "- 7.5"sv, 0, kEnd, -0.0},
    {"space_minus_space", " - 3"sv, 0, kEnd, -0.0},
    {"plus_minus", "+-7.5"sv, 0, kEnd, 0.5},
    {"minus_minus", "--7.5"sv, 0, kEnd, -0.5},
    {"sign_inside_integer_run", "1-2.5"sv, 0, kEnd, 1.5},
    {"plus_inside_integer", "1+2"sv, 0, kEnd, 1.0},
    {"no_exponent", "1e5"sv, 0, kEnd, 1.0},
    {"no_hexadecimal", "0x1F"sv, 0, kEnd, 0.0},
    {"letter_ends_integer", "1a.5"sv, 0, kEnd, 1.0},
    {"space_after_point", "7. 5"sv, 0, kEnd, 7.0},
    {"plus_after_point", "7.+5"sv, 0, kEnd, 7.0},
    {"minus_after_point", "5.-3"sv, 0, kEnd, 5.0},
    {"letter_after_point", "2.a"sv, 0, kEnd, 2.0},
    {"two_points", "1..5"sv, 0, kEnd, 1.0},
    {"second_fraction_ignored", ".5.5"sv, 0, kEnd, 0.5},
    {"second_point_ends", "1.5.5"sv, 0, kEnd, 1.5},
    {"trailing_letter", "1.5x"sv, 0, kEnd, 1.5},
    {"zero_fraction", "1.000"sv, 0, kEnd, 1.0},
    {"largest_integer_part", "2147483647.9"sv, 0, kEnd, 2147483647.0 + 9.0 / 10.0},
    // Integer parts beyond 2^31 and fractions beyond nine digits keep their
    // value; 32-bit runs gave -0.5, -2147483647.5, -0.0053922..., 0 and
    // -35.98946837095 for these rows.
    {"integer_part_beyond_31_bits", "4294967295.5"sv, 0, kEnd, 0x1.ffffffffp+31},
    {"integer_part_two_to_the_31", "2147483648.5"sv, 0, kEnd, 0x1.00000001p+31},
    {"eleven_fraction_digits", "0.12345678912"sv, 0, kEnd, 12345678912.0 / 100000000000.0},
    {"fraction_beyond_32_bits", "0.4294967296"sv, 0, kEnd, 4294967296.0 / 10000000000.0},
    {"coordinate", "-36.84846183015"sv, 0, kEnd, -(36.0 + 84846183015.0 / 100000000000.0)},
    // Integer parts are exact to 2^64 and rounded once beyond: to nearest,
    // a tie to the even neighbour, whatever digit breaks the tie.
    {"largest_64_bit_integer", "18446744073709551615"sv, 0, kEnd, 0x1p+64},
    {"two_to_the_64", "18446744073709551616"sv, 0, kEnd, 0x1p+64},
    {"tie_above_2_64_rounds_to_even", "18446744073709553664"sv, 0, kEnd, 0x1p+64},
    {"above_tie_rounds_up", "18446744073709553665"sv, 0, kEnd, 0x1.0000000000001p+64},
    {"tie_far_below_top_limbs", "1267650600228229542234191560704"sv, 0, kEnd, 0x1p+100},
    {"last_digit_breaks_tie_up", "1267650600228229542234191560705"sv, 0, kEnd,
     0x1.0000000000001p+100},
    {"last_digit_below_tie", "1267650600228229542234191560703"sv, 0, kEnd, 0x1p+100},
    {"long_integer_after_plus_ends_at_sign", "+18446744073709553665-9.5"sv, 0, kEnd,
     0x1.0000000000001p+64 + 5.0 / 10.0},
    {"negative_long_integer", "-1267650600228229542234191560705"sv, 0, kEnd,
     -0x1.0000000000001p+100},
    // 2^1024 - 2^970 lies halfway between the largest double and 2^1024.
    {"just_below_halfway_to_2_1024_is_largest_double",
     "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
     "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
     "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
     "559699508093042880177904174497791"sv,
     0, kEnd, 0x1.fffffffffffffp+1023},
    {"halfway_to_2_1024_is_infinity",
     "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
     "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
     "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
     "559699508093042880177904174497792"sv,
     0, kEnd, HUGE_VAL},
    // Of the fraction, the leading zeros and 19 significant digits count: a
    // nineteenth digit moves this value by one unit in the last place, and so
    // would a twentieth.
    {"fraction_keeps_19_digits", "0.70139309232057216419"sv, 0, kEnd,
     static_cast<double>(UINT64_C(7013930923205721641)) / 1e19},
    {"leading_fraction_zeros_do_not_count", "0.000000000000000000000012345678901234567891999"sv, 0,
     kEnd, static_cast<double>(UINT64_C(1234567890123456789)) / tenTimes(22 + 19)},
    {"nineteen_nines_round_to_one", "0.99999999999999999999999"sv, 0, kEnd, 1.0},
    {"second_element", "1.5,2.5"sv, 4, 7, 2.5},
    {"first_element", "1.5,2.5"sv, 0, 3, 1.5},
    {"end_cuts_fraction", "1.25"sv, 0, 3, 1.0 + 2.0 / 10.0},
    {"start_at_point_end_inside", "3.25"sv, 1, 3, 0.0 + 2.0 / 10.0},
    {"end_at_point", "3.25"sv, 0, 2, 3.0},
    {"end_cuts_integer", "123"sv, 0, 2, 12.0},
    {"end_cuts_negative", "-12"sv, 0, 2, -1.0},
    {"end_before_fraction_digit", ".5"sv, 0, 1, 0.0},
    {"empty_span_inside", "5.25"sv, 3, 3, 0.0},
    {"start_beyond_end", "5.25"sv, 2, 1, 0.0},
    {"nul_ends_integer", "1\000.5"sv, 0, kEnd, 1.0},
    {"nul_after_point", "1.\0005"sv, 0, kEnd, 1.0},
    {"nul_ends_fraction", "1.2\0005"sv, 0, kEnd, 1.0 + 2.0 / 10.0},
    {"high_byte_is_no_digit", "1.\xB5"sv, 0, kEnd, 1.0},
    {"tab_is_not_skipped", "\t5"sv, 0, kEnd, 0.0},
};

class DecimalConversion : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalConversion, ConvertsSpan) {
    const DecimalCase &row = GetParam();
    const double got = Numbers_atod(row.text.data(), row.start, endOf(row.text, row.end));
    EXPECT_EQ(got, row.expected) << std::hexfloat << got;
    EXPECT_EQ(std::signbit(got), std::signbit(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, DecimalConversion, testing::ValuesIn(kDecimalCases),
                         xmltest::rowName<DecimalCase>);

TEST(DecimalConversion, CoordinateWithinOneUnitInLastPlace) {
    // The digits lie strictly between these two neighbouring doubles. The
    // quotient 84846183015 / 10^11 of two exact operands is off by at most
    // 2^-54, the sum with 36 by at most 2^-48 more: less than the 2^-47
    // between neighbours, so the result is one of the two.
    const double below = -0x1.26c9a65b23304p+5;
    const double above = -0x1.26c9a65b23303p+5;
    const double got = Numbers_atod("-36.84846183015", 0, 15);
    EXPECT_TRUE(got == below || got == above) << std::hexfloat << got;
}

TEST(DecimalConversion, DigitRunsOfAnyLength) {
    // Spans reach 32767 characters; no run wraps, none costs more than its
    // length, and zeros before the digits change nothing.
    const std::string zeros(32000, '0');
    const std::string sevens(32000, '7');
    const struct {
        const char *name;
        std::string text;
        double expected;
    } runs[] = {
        {"leading_integer_zeros", zeros + "7.25", 7.25},
        {"integer_far_beyond_range", sevens, HUGE_VAL},
        {"negative_integer_far_beyond_range", "-" + sevens + ".5", -HUGE_VAL},
        {"ten_to_the_300", "1" + std::string(300, '0'), 0x1.7e43c8800759cp+996},
        {"long_fraction", "0." + sevens, static_cast<double>(UINT64_C(7777777777777777777)) / 1e19},
        {"fraction_beyond_double_scale_adds_nothing", "2." + zeros + "5", 2.0},
    };
    for (const auto &run : runs) {
        const double got = Numbers_atod(run.text.data(), 0, static_cast<int16_t>(run.text.size()));
        EXPECT_EQ(got, run.expected) << run.name << ": " << std::hexfloat << got;
    }
}

TEST(NumberSpans, ReadNothingAtOrBeyondEnd) {
    // Each span ends at the last readable byte; one more byte read faults.
    GuardedText guard;
    ASSERT_TRUE(guard.ready());
    const char *digits = guard.place("12"sv);
    EXPECT_EQ(Numbers_atou(digits, 0, 2), 12u);
    EXPECT_EQ(Numbers_atol(digits, 0, 2), 12);
    const char *spaces = guard.place("  "sv);
    EXPECT_EQ(Numbers_atol(spaces, 0, 2), 0);
    const char *sign = guard.place(" -"sv);
    EXPECT_EQ(Numbers_atol(sign, 0, 2), 0);
    EXPECT_TRUE(std::signbit(Numbers_atod(sign, 0, 2)));
    const char *decimal = guard.place("1.5"sv);
    EXPECT_EQ(Numbers_atod(decimal, 0, 3), 1.5);
    const char *point = guard.place("7."sv);
    EXPECT_EQ(Numbers_atod(point, 0, 2), 7.0);
    const char *wide = guard.place("18446744073709553665"sv);
    EXPECT_EQ(Numbers_atod(wide, 0, 20), 0x1.0000000000001p+64);
    const char *hex = guard.place("0x"sv);
    EXPECT_EQ(Numbers_atou(hex, 0, 2), 0u);
}

} // namespace
