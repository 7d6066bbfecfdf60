// Where XML_attribute finds a value in the current tag's text, and how the
// attribute span it returns encodes the value's place.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "model.h"
#include "test_support.h"
#include "xmlmin.h"

using namespace std::string_view_literals;

namespace {

constexpr int32_t kLargestBuffer = 32768;

// A record whose buffer holds a tag's text as the tag scanner leaves it.
class AttributeLocatorBase : public xmltest::HeldTagTest {
  protected:
    AttributeLocatorBase() : HeldTagTest(kLargestBuffer) {}
};

int32_t spanStart(int32_t span) { return static_cast<int16_t>(span >> 16); }
int32_t spanLength(int32_t span) { return static_cast<uint16_t>(span & 0xFFFF); }

struct LocatorCase {
    const char *name;      // row name, shown when it fails
    std::string_view text; // buf contents without the terminator
    const char *sought;    // attribute name asked for
    int32_t start;         // value start, or 0 when the attribute counts as absent
    int32_t length;        // value length
    const char *value;     // the value's characters, for the reader of a failure
};

// Rows print as their names.
using xmltest::operator<<;

const LocatorCase kLocatorCases[] = {
    {"first_attribute", "user name='Bob' age='7'"sv, "name", 11, 3, "Bob"},
    {"later_attribute", "user name='Bob' age='7'"sv, "age", 21, 1, "7"},
    {"double_quotes_work_alike", "user name=\"Bob\" age='7'"sv, "name", 11, 3, "Bob"},
    {"spaces_around_equals_passed_over", "user name = 'Bob'"sv, "name", 13, 3, "Bob"},
    {"empty_value_is_present", "user name=''"sv, "name", 11, 0, ""},
    {"other_quote_belongs_to_value", "user name=\"it's\""sv, "name", 11, 4, "it's"},
    {"missing_closing_quote_is_absent", "user name='Bob"sv, "name", 0, 0, ""},
    {"no_quote_after_equals_is_absent", "user name="sv, "name", 0, 0, ""},
    {"no_equals_after_name_is_absent", "user name 'Bob'"sv, "name", 0, 0, ""},
    {"no_space_means_no_attributes", "user"sv, "name", 0, 0, ""},
    {"end_tag_has_none", "/user"sv, "name", 0, 0, ""},
    {"empty_buffer", ""sv, "name", 0, 0, ""},
    {"buffer_ends_inside_name", "user na"sv, "name", 0, 0, ""},
    {"two_spaces_before_name", "user  name='x'"sv, "name", 12, 1, "x"},
    // "!" is one above a space: no search may take it for one after a space.
    {"bang_after_space_is_no_space", "user !name x='1' name='b'"sv, "name", 23, 1, "b"},
    {"name_of_high_bytes", "user x='1' \xE9t\xE9='2'"sv, "\xE9t\xE9", 16, 1, "2"},
    {"tab_does_not_separate", "user\tname='x'"sv, "name", 0, 0, ""},
    {"tab_between_attributes_does_not_separate", "user x='1'\tname='b'"sv, "name", 0, 0, ""},
    {"line_feed_does_not_separate", "user\nname='x'"sv, "name", 0, 0, ""},
    {"space_after_line_feed_separates", "user\n name='x'"sv, "name", 12, 1, "x"},
    {"match_starts_at_word_beginning", "user nickname='a' name='b'"sv, "name", 24, 1, "b"},
    {"longer_word_does_not_match", "user namex='a' name='b'"sv, "name", 21, 1, "b"},
    {"repeated_name_does_not_match", "user namename='a' name='b'"sv, "name", 24, 1, "b"},
    {"partial_match_then_match", "user nam name='b'"sv, "name", 15, 1, "b"},
    {"case_matters", "user Name='a' name='b'"sv, "name", 20, 1, "b"},
    {"first_match_wins", "user name='a' name='b'"sv, "name", 11, 1, "a"},
    {"tag_name_is_never_a_candidate", "user user='1'"sv, "user", 11, 1, "1"},
    {"word_inside_quoted_value_is_a_candidate", "user title='x age=5' age='7'"sv, "age", 20, 5,
     " age="},
    {"unquoted_value_passed_over_to_next_quote", "user age=7 name='x'"sv, "age", 17, 1, "x"},
    {"name_then_space_takes_next_equals_and_quote", "user age name='x'"sv, "age", 15, 1, "x"},
    {"trailing_slash_is_harmless", "param name='Age' value='5'/"sv, "value", 24, 1, "5"},
    {"empty_name_never_matches", "user name='Bob'"sv, "", 0, 0, ""},
    // A sought name ending in "=" brings its own equals sign: the quote search
    // starts right after it, not after a later "=".
    {"name_ending_in_equals_brings_its_own", "user a= 'x' b='y'"sv, "a=", 9, 1, "x"},
    {"name_ending_in_equals_followed_by_equals", "user name=='Bob'"sv, "name=", 12, 3, "Bob"},
    {"name_ending_in_equals_needs_separator_after_it", "user name='Bob'"sv, "name=", 0, 0, ""},
    // The first NUL ends the text, wherever it stands.
    {"nul_hides_rest_of_tag", "user x='1'\0 name='b'"sv, "name", 0, 0, ""},
    {"nul_before_first_space_hides_all", "user\0 name='b'"sv, "name", 0, 0, ""},
    {"nul_inside_value_leaves_it_unclosed", "user name='ab\0c'"sv, "name", 0, 0, ""},
    {"attribute_before_nul_is_found", "user x='1'\0 name='b'"sv, "x", 8, 1, "1"},
};

class AttributeLocator : public AttributeLocatorBase,
                         public testing::WithParamInterface<LocatorCase> {};

TEST_P(AttributeLocator, FindsValueOrReportsAbsent) {
    const LocatorCase &row = GetParam();
    hold(row.text);
    const int32_t span = XML_attribute(record, row.sought);
    if (row.start == 0) {
        EXPECT_EQ(span, 0);
        return;
    }
    ASSERT_NE(span, 0) << "a present value, even an empty one, gives a span other than 0";
    EXPECT_EQ(spanStart(span), row.start);
    EXPECT_EQ(spanLength(span), row.length);
    EXPECT_EQ(std::string(record->buf + spanStart(span), static_cast<size_t>(spanLength(span))),
              row.value);
}

TEST_P(AttributeLocator, LeavesBufferUnchanged) {
    const LocatorCase &row = GetParam();
    hold(row.text);
    const std::string before(record->buf, row.text.size() + 1);
    XML_attribute(record, row.sought);
    EXPECT_EQ(std::string(record->buf, row.text.size() + 1), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, AttributeLocator, testing::ValuesIn(kLocatorCases),
                         xmltest::rowName<LocatorCase>);

// Span layout: start in the high 16 bits, length in the low 16 bits.
struct SpanCase {
    const char *name;
    int32_t spaces;      // spaces between the tag name "t" and "v="
    int32_t valueLength; // characters of the value
};

const SpanCase kSpanCases[] = {
    {"start_near_top_of_range", 29996, 2000},
    {"value_filling_largest_buffer", 1, 32761},
    {"last_start_in_largest_buffer", 32761, 1},
    {"empty_value_at_end_of_largest_buffer", 32762, 0},
};

class AttributeSpan : public AttributeLocatorBase, public testing::WithParamInterface<SpanCase> {};

TEST_P(AttributeSpan, PacksStartHighAndLengthLow) {
    const SpanCase &row = GetParam();
    const std::string text = "t" + std::string(static_cast<size_t>(row.spaces), ' ') + "v='" +
                             std::string(static_cast<size_t>(row.valueLength), 'a') + "'";
    hold(text);
    const int32_t start = 1 + row.spaces + 3;
    const int32_t span = XML_attribute(record, "v");
    EXPECT_EQ(static_cast<uint32_t>(span),
              (static_cast<uint32_t>(start) << 16) | static_cast<uint32_t>(row.valueLength));
    EXPECT_NE(span, 0);
    EXPECT_EQ(spanStart(span), start);
    EXPECT_EQ(spanLength(span), row.valueLength);
    EXPECT_EQ(record->buf[spanStart(span) + spanLength(span)], '\'')
        << "value start + value length is the closing quote";
}

INSTANTIATE_TEST_SUITE_P(Rows, AttributeSpan, testing::ValuesIn(kSpanCases),
                         xmltest::rowName<SpanCase>);

// Tags made of pieces that the searches treat apart: spaces and the other
// white space, near misses of the sought names, signs and quotes of both
// kinds, names inside quoted values, bytes from 0x80 up, and the bytes one
// above and below a space. Each is held in a buffer that ends right after its
// terminator, so that blocks meet the buffer's end, and in one whose bytes
// past the terminator are those of another tag; check(record, name) compares
// the locator with a model there.
template <class Check> int forGeneratedTags(uint32_t options, Check check) {
    const char *const pieces[] = {
        " ",          " ",
        "  ",         "name",
        "nam",        "names",
        "n",          "=",
        "\"",         "'",
        "value",      "v",
        "a=",         "\t",
        "\n",         "x",
        "\xC3\xA9",   "\xC3",
        "\x80",       "\xFF",
        "!",          "\x1F",
        "=\"",        "='",
        "na me",      "\xC3\xA9t\xC3\xA9",
        " name=\"",   " value='",
        " n='",       " \xC3\xA9=\"",
        "\" ",        "' ",
        "\r",         "\tname='",
        "\nvalue=\"", "=\" name='in' \"",
    };
    const char *const names[] = {
        "name",  "n", "value", "na", "a=", "\xC3\xA9", "\x80", "x", "\xC3\xA9t\xC3\xA9",
        "na me", "=", "!"};
    std::mt19937 random(20261225);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> count(0, 40);
    auto generate = [&]() {
        std::string text = "tag";
        for (int n = count(random); n > 0; --n) text += pieces[piece(random)];
        return text;
    };
    int found = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string text = generate();
        const std::string stale = generate();
        for (const bool exact : {true, false}) {
            const auto bufSize =
                static_cast<int32_t>(exact ? text.size() + 1 : text.size() + 1 + stale.size());
            XMLmin *record = new_XMLmin(bufSize, 1);
            EXPECT_NE(record, nullptr);
            if (record == nullptr) return found;
            record->options = options;
            std::memcpy(record->buf, text.c_str(), text.size() + 1);
            if (!exact) std::memcpy(record->buf + text.size() + 1, stale.data(), stale.size());
            for (const char *name : names) {
                SCOPED_TRACE(testing::Message()
                             << "name " << testing::PrintToString(std::string(name)) << " in "
                             << testing::PrintToString(text) << (exact ? "" : " with stale bytes"));
                const bool present = check(record, name);
                if (testing::Test::HasFailure()) {
                    nul_XMLmin(record);
                    return found;
                }
                found += present ? 1 : 0;
            }
            nul_XMLmin(record);
        }
    }
    return found;
}

TEST(AttributeLocatorModel, GeneratedTagsMatchByteAtATimeRules) {
    const int found = forGeneratedTags(0, [](XMLmin *record, const char *name) {
        const int32_t want = xmltest::modelSpan(record->buf, name);
        EXPECT_EQ(XML_attribute(record, name), want);
        return want != 0;
    });
    // Many of the generated tags hold a sought value.
    EXPECT_GT(found, 10000);
}

// Standard reading against the fuzz targets' model of it: names after any
// white space outside quoted values only. The model gives the value, which
// the span must address.
TEST(AttributeLocatorModel, StandardReadingMatchesTheModel) {
    const int found = forGeneratedTags(XMLMIN_STANDARD, [](XMLmin *record, const char *name) {
        const std::optional<std::string> want = fuzz::modelAttribute(record->buf, name, true);
        const int32_t span = XML_attribute(record, name);
        EXPECT_EQ(span != 0, want.has_value());
        if (span != 0 && want) {
            const auto bits = static_cast<uint32_t>(span);
            EXPECT_EQ(std::string(record->buf + static_cast<int16_t>(bits >> 16), bits & 0xFFFFu),
                      *want);
        }
        return span != 0;
    });
    EXPECT_GT(found, 5000);
}

} // namespace
