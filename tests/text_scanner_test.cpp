// The text scanner, one XML_getText call at a time: what it delivers, what
// it drops, and where it leaves the stream.
#include <cstdio>
#include <cstring>
#include <string>

#include "test_support.h"

namespace {

using xmltest::bytes;
using xmltest::holdsBytes;
using xmltest::Item;
using xmltest::rowName;

struct TextCase {
    const char *name;  // row name
    // A std::string so that input can hold NUL bytes; such rows need bytes(), because a plain
    // literal would stop at the first one.
    std::string input; // bytes after the ">" of the preceding tag
    int32_t bufSize;
    int32_t result;  // what XML_getText returns
    std::string buf; // buf afterwards, followed by its terminator
    bool delivered;  // whether the callback ran, once, with kind XML_TEXT
    // Shows how much was consumed: '<' here means the scanner stopped before the tag, while the
    // byte after it means the "<" was taken.
    int next;        // the next byte of the stream afterwards
};

// Rows print as their names.
using xmltest::operator<<;

// With bufSize 8, seven bytes and a terminator fit. "abcdef<x" leaves room to go on and consume
// the "<", so 'x' is next; "abcdefg<x" fills the buffer and stops with "<" unread. White space
// that fills the buffer is dropped and scanning goes on: seven spaces at bufSize 4 lose two fills
// of three, and the last one is still in buf when ">" arrives. A ">" or the end of input returns
// -1, leaving what was collected in buf without delivering it.
const TextCase kTextCases[] = {
    {"word", "hello<b", 64, 5, "hello", true, 'b'},
    {"white_space_only", "  \t \n <b", 64, 0, "", false, 'b'},
    {"cr_lf_only", "\r\n\r\n<b", 64, 0, "", false, 'b'},
    {"nothing_between_tags", "<b", 64, 0, "", false, 'b'},
    {"vertical_tab_is_text", "\v<", 64, 1, "\v", true, EOF},
    {"form_feed_is_text", " \f <", 64, 3, " \f ", true, EOF},
    {"edges_kept", "  a b \t<", 64, 7, "  a b \t", true, EOF},
    {"cr_lf_is_one_lf", "a\r\nb<", 64, 3, "a\nb", true, EOF},
    {"blank_lines_collapse", "a\n\n\r\n\r\rb<", 64, 3, "a\nb", true, EOF},
    {"breaks_with_space_between_stay", "a\n \nb<", 64, 5, "a\n \nb", true, EOF},
    {"leading_breaks_collapse", "\n\r\n x<", 64, 3, "\n x", true, EOF},
    {"references_not_decoded", "a &amp; &#60; b<", 64, 15, "a &amp; &#60; b", true, EOF},
    {"quotes_ordinary", "it's \"x\"<", 64, 8, "it's \"x\"", true, EOF},
    {"nul_is_text", bytes("\0<"), 64, 1, bytes("\0"), true, EOF},
    {"nul_inside_text", bytes("a\0b<"), 64, 3, bytes("a\0b"), true, EOF},
    {"high_bytes_are_text", "\xA0\x85<", 64, 2, "\xA0\x85", true, EOF},
    {"gt_ends_document", "a>b<", 64, -1, "a", false, 'b'},
    {"gt_first", ">x", 64, -1, "", false, 'x'},
    {"white_space_then_gt", " \n >", 64, -1, " \n ", false, EOF},
    {"eof_after_text", "trailing", 64, -1, "trailing", false, EOF},
    {"eof_after_white_space", " \n", 64, -1, " \n", false, EOF},
    {"eof_at_once", "", 64, -1, "", false, EOF},
    {"bufSize_minus_2_delivered_whole", "abcdef<x", 8, 6, "abcdef", true, 'x'},
    {"bufSize_minus_1_stops_before_lt", "abcdefg<x", 8, 7, "abcdefg", true, '<'},
    {"longer_text_leaves_rest_unread", "abcdefghij<", 8, 7, "abcdefg", true, 'h'},
    {"buffer_fills_after_white_space", " abcd<", 4, 3, " ab", true, 'c'},
    {"smallest_buffer_one_char", "ab<", 2, 1, "a", true, 'b'},
    {"smallest_buffer_white_space_dropped", "  <x", 2, 0, "", false, 'x'},
    {"white_space_filling_buffer_dropped", "          <x", 4, 0, "", false, 'x'},
    {"text_after_dropped_white_space", "      ab<x", 4, 2, "ab", true, 'x'},
    {"chunk_after_dropped_white_space", "    ab<", 4, 3, " ab", true, '<'},
    {"white_space_fill_then_gt", "       >x", 4, -1, " ", false, 'x'},
    {"white_space_fill_then_eof", "       ", 4, -1, " ", false, EOF},
    {"text_fill_then_gt_not_seen", "abc>", 4, 3, "abc", true, '>'},
};

class TextScanner : public xmltest::RecorderTestWithParam<TextCase> {};

TEST_P(TextScanner, DeliversOrDrops) {
    const TextCase &row = GetParam();
    xmltest::Record record(row.input, row.bufSize);
    ASSERT_NE(record.get(), nullptr);
    // Marker values: kind has to change exactly when a text is delivered, and tag has to survive
    // the scan in either case.
    record->kind = XML_EMPTY;
    std::strcpy(record->tag, "prev");

    EXPECT_EQ(XML_getText(record.get()), row.result);
    EXPECT_TRUE(holdsBytes(record->buf, row.buf)) << "buf";
    EXPECT_EQ(record->kind, row.delivered ? XML_TEXT : XML_EMPTY);
    EXPECT_STREQ(record->tag, "prev");
    std::vector<Item> expected;
    // c_str() cuts the expected text at its first NUL, as recordItem's copy does. For "a\0b" the
    // item holds "a", while holdsBytes above checks all three bytes.
    if (row.delivered) expected.push_back(Item{XML_TEXT, "prev", row.buf.c_str()});
    EXPECT_EQ(xmltest::recorder().items, expected);
    // Comes last because it takes a byte from the stream.
    EXPECT_EQ(getc(record->file), row.next);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, TextScanner, ::testing::ValuesIn(kTextCases), rowName<TextCase>);

class TextScannerTest : public xmltest::RecorderTest {};

// However much white space stands between two tags, the "<" after it is
// consumed and the next tag scan sees the tag.
TEST_F(TextScannerTest, AnyWhiteSpaceRunLeavesNextTagIntact) {
    std::string blank;
    // Gives 5715 bytes, or 5000 once each "\r\n" counts as one line feed. That overfills every
    // buffer size below except 32768, so both the dropping and the plain path are run.
    for (int i = 0; i < 5000; ++i) blank += i % 7 == 0 ? "\r\n" : i % 3 == 0 ? "\t" : " ";
    for (int32_t bufSize : {2, 3, 4, 7, 64, 4096, 32768}) {
        SCOPED_TRACE(bufSize);
        // The fixture resets once per test, not once per loop pass, so items from the previous
        // size would otherwise remain.
        xmltest::resetRecorder();
        xmltest::Record record(blank + "<b>", bufSize);
        ASSERT_NE(record.get(), nullptr);
        ASSERT_EQ(XML_getText(record.get()), 0); // else the tag scan may meet text
        EXPECT_EQ(XML_getTag(record.get()), 1);
        // Tag "b" and its terminator just fit the smallest bufSize, 2.
        const std::vector<Item> expected = {{XML_START, "b", "b"}};
        EXPECT_EQ(xmltest::recorder().items, expected);
    }
}

// Repeated scans take a long text in buffer-sized pieces, each starting
// where the last stopped, until the "<".
TEST_F(TextScannerTest, RepeatedScansTakeConsecutivePieces) {
    // At bufSize 4 each call takes three letters, so ten letters give 3, 3, 3 and 1. The last
    // piece leaves room, so that call also consumes the "<" and XML_getTag starts at "z".
    xmltest::Record record("abcdefghij<z>", 4);
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(XML_getText(record.get()), 3);
    EXPECT_EQ(XML_getText(record.get()), 3);
    EXPECT_EQ(XML_getText(record.get()), 3);
    EXPECT_EQ(XML_getText(record.get()), 1);
    EXPECT_EQ(XML_getTag(record.get()), 1);
    // The texts carry an empty tag because no tag has been scanned before them.
    const std::vector<Item> expected = {{XML_TEXT, "", "abc"},
                                        {XML_TEXT, "", "def"},
                                        {XML_TEXT, "", "ghi"},
                                        {XML_TEXT, "", "j"},
                                        {XML_START, "z", "z"}};
    EXPECT_EQ(xmltest::recorder().items, expected);
}

} // namespace
