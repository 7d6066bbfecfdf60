// The word scanner: where an element of a delimited list ends, and the one
// delimiter set that every array value is cut with.
#include <cstdint>
#include <cstring>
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

struct WordCase {
    const char *name;
    std::string_view text;
    int16_t start;
    int16_t end; // kEnd: the text's length
    int16_t next;
};

// Rows print as their names.
using xmltest::operator<<;

const WordCase kWordCases[] = {
    {"comma", "1,2"sv, 0, kEnd, 1},
    {"semicolon_after_two", "12;3"sv, 0, kEnd, 2},
    {"equals_sign", "a=b"sv, 0, kEnd, 1},
    {"asterisk", "a*b"sv, 0, kEnd, 1},
    {"slash", "a/b"sv, 0, kEnd, 1},
    {"colon_at_start_of_span", "a:b"sv, 1, 3, 1},
    {"delimiter_first", ",x"sv, 0, kEnd, 0},
    {"no_delimiter_gives_end", "abc"sv, 0, kEnd, 3},
    {"space_separates_nothing", "a b"sv, 0, kEnd, 3},
    {"tab_separates_nothing", "a\tb"sv, 0, kEnd, 3},
    {"point_separates_nothing", "a.b"sv, 0, kEnd, 3},
    {"minus_separates_nothing", "a-b"sv, 0, kEnd, 3},
    {"plus_separates_nothing", "a+b"sv, 0, kEnd, 3},
    {"bar_separates_nothing", "a|b"sv, 0, kEnd, 3},
    {"nul_ends_element", "a\0b"sv, 0, 3, 1},
    {"start_past_delimiter", "a,b"sv, 2, 3, 3},
    {"delimiter_beyond_end", "abc,"sv, 0, 2, 2},
    {"empty_span", "abc"sv, 3, 3, 3},
    {"start_beyond_end", "abc"sv, 2, 1, 2},
    {"first_delimiter_wins", "a;b,c"sv, 0, kEnd, 1},
    {"delimiter_last", "ab;"sv, 0, kEnd, 2},
    // Octal escapes ("\000", "\345") end after three digits, so the next
    // character stays separate.
    // Bytes above 127 whose low seven bits spell a delimiter are ordinary.
    {"high_byte_over_comma", "a\254b"sv, 0, kEnd, 3},
    {"high_byte_over_slash", "a\257b"sv, 0, kEnd, 3},
};

class WordScanner : public testing::TestWithParam<WordCase> {};

TEST_P(WordScanner, FindsNextDelimiter) {
    const WordCase &row = GetParam();
    EXPECT_EQ(Wrd_next(row.text.data(), row.start, endOf(row.text, row.end)), row.next);
}

INSTANTIATE_TEST_SUITE_P(Rows, WordScanner, testing::ValuesIn(kWordCases),
                         xmltest::rowName<WordCase>);

TEST(WordDelimiters, AreTheSixCharactersPaddedWithZeros) {
    static_assert(sizeof Wrd_delimiters == 32, "the delimiter set is 32 bytes");
    char expected[32] = {',', ';', ':', '=', '*', '/'};
    EXPECT_EQ(std::memcmp(Wrd_delimiters, expected, sizeof expected), 0)
        << std::string(Wrd_delimiters, sizeof Wrd_delimiters);
}

TEST(WordScannerBounds, ReadsNothingAtOrBeyondEnd) {
    GuardedText guard;
    ASSERT_TRUE(guard.ready());
    EXPECT_EQ(Wrd_next(guard.place("abc"sv), 0, 3), 3);
    EXPECT_EQ(Wrd_next(guard.place("a"sv), 1, 1), 1);
}

} // namespace
