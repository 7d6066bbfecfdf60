// XML_decode: the five named references and character references become
// their bytes, in place and in one pass; everything else stays as it is.
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using xmltest::rowName;

struct DecodeCase {
    const char *name;
    std::string text;
    std::string decoded;
};

// Rows print as their names.
using xmltest::operator<<;

const DecodeCase kDecodeCases[] = {
    {"empty", "", ""},
    {"no_reference", "plain text", "plain text"},
    {"lt", "a&lt;b", "a<b"},
    {"gt", "a&gt;b", "a>b"},
    {"amp", "a&amp;b", "a&b"},
    {"apos", "&apos;x&apos;", "'x'"},
    {"quot", "&quot;x&quot;", "\"x\""},
    {"adjacent", "&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
    {"one_pass_amp_lt", "&amp;lt;", "&lt;"},
    {"one_pass_amp_hash", "&amp;#65;", "&#65;"},
    {"decimal", "&#65;&#97;", "Aa"},
    {"decimal_leading_zeros", "&#0000065;", "A"},
    {"hex_lower_x", "&#x41;", "A"},
    {"hex_upper_x", "&#X41;", "A"},
    {"hex_digits_either_case", "&#xe9;&#xE9;&#XeE9;", "\xC3\xA9\xC3\xA9\xE0\xBB\xA9"},
    {"hex_leading_zeros", "&#x000041;", "A"},
    {"two_bytes", "&#xFF;&#x7FF;", "\xC3\xBF\xDF\xBF"},
    {"three_bytes", "&#x800;&#8364;&#xFFFD;", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBD"},
    {"four_bytes", "&#x10000;&#x1F600;&#x10FFFF;",
     "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    {"one_below_surrogates", "&#xD7FF;", "\xED\x9F\xBF"},
    {"one_above_surrogates", "&#xE000;", "\xEE\x80\x80"},
    {"tab_and_line_feed", "a&#9;b&#10;c", "a\tb\nc"},
    {"references_around_text", "x &lt; y &amp;&amp; y &gt; z", "x < y && y > z"},
    // Left as they are.
    {"zero", "&#0;&#x0;&#000;", "&#0;&#x0;&#000;"},
    {"surrogates", "&#xD800;&#xDFFF;&#55296;", "&#xD800;&#xDFFF;&#55296;"},
    {"above_largest", "&#x110000;&#1114112;", "&#x110000;&#1114112;"},
    {"huge_decimal_run", "&#" + std::string(200, '9') + ";", "&#" + std::string(200, '9') + ";"},
    {"huge_hex_run", "&#x" + std::string(200, 'F') + ";", "&#x" + std::string(200, 'F') + ";"},
    {"wraps_to_valid_if_unchecked", "&#4294967361;", "&#4294967361;"},
    {"zeros_then_huge", "&#x0000110000;", "&#x0000110000;"},
    {"missing_semicolon_named", "&lt &amp", "&lt &amp"},
    {"missing_semicolon_decimal", "&#65 &#65", "&#65 &#65"},
    {"missing_semicolon_hex", "&#x41", "&#x41"},
    {"no_digits", "&#; &#x; &#X;", "&#; &#x; &#X;"},
    {"letter_in_decimal", "&#6a;", "&#6a;"},
    {"hex_digit_without_x", "&#4F;", "&#4F;"},
    {"sign", "&#-65; &#+65;", "&#-65; &#+65;"},
    {"space_inside", "&#x 41; &l t;", "&#x 41; &l t;"},
    {"unknown_name", "&nbsp;&copy;", "&nbsp;&copy;"},
    {"name_case_matters", "&LT;&Amp;", "&LT;&Amp;"},
    {"longer_name", "&ltx;&amps;", "&ltx;&amps;"},
    {"prefix_of_name", "&l;&am;&quo;", "&l;&am;&quo;"},
    {"lone_ampersand", "a & b &", "a & b &"},
    {"double_ampersand", "&&lt;", "&<"},
    {"ends_after_ampersand_hash", "&#", "&#"},
    {"ends_after_x", "&#x", "&#x"},
    {"ends_inside_name", "&am", "&am"},
    {"high_bytes_unchanged", "\xE9\xFF&amp;\x80", "\xE9\xFF&\x80"},
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

// The text sits in a buffer of exactly its size, with a guard byte after the
// terminator that must stay unread and unwritten.
TEST_P(Decode, DecodesInPlace) {
    const DecodeCase &row = GetParam();
    std::vector<char> buffer(row.text.begin(), row.text.end());
    buffer.push_back('\0');
    buffer.push_back('#');
    const int32_t length = XML_decode(buffer.data());
    EXPECT_EQ(length, static_cast<int32_t>(row.decoded.size()));
    EXPECT_EQ(std::string(buffer.data()), row.decoded);
    EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0');
    EXPECT_EQ(buffer.back(), '#');
}

INSTANTIATE_TEST_SUITE_P(References, Decode, ::testing::ValuesIn(kDecodeCases),
                         rowName<DecodeCase>);

// Bytes after the first NUL are no part of the text; those of the old text
// past the new terminator are left as they were.
TEST(DecodeTest, StopsAtFirstNul) {
    char text[] = "&lt;\0&gt;";
    EXPECT_EQ(XML_decode(text), 1);
    EXPECT_EQ(std::string(text, sizeof text), std::string("<\0t;\0&gt;\0", 10));
}

// Decoding is the caller's step: the reader hands out texts and values as
// they stand, and decoding buf in the callback gives the decoded item.
TEST(DecodeTest, DecodesDeliveredItems) {
    xmltest::resetRecorder();
    xmltest::Record record("a t='&quot;1&quot;'>x &lt; y &#x2264; z</a>", 64);
    ASSERT_NE(record.get(), nullptr);
    std::vector<std::string> decoded;
    xmltest::recorder().onItem = [&](XMLmin *r) {
        if (r->kind == XML_START) {
            char value[64];
            XML_getString(r, "t", value);
            XML_decode(value);
            decoded.emplace_back(value);
        }
        if (r->kind == XML_TEXT) {
            XML_decode(r->buf);
            decoded.emplace_back(r->buf);
        }
    };
    EXPECT_EQ(XML_get(record.get()), 1);
    const std::vector<std::string> expected = {"\"1\"", "x < y \xE2\x89\xA4 z"};
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(xmltest::recorder().items[1].buf, "x &lt; y &#x2264; z");
}

} // namespace
