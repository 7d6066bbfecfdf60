// The tag scanner, one XML_getTag call at a time: what it stores, the kind
// and name it sets, what it delivers, where it leaves the stream, and what a
// tag that does not fit does: end the process, or call the overflow function.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// MinGW-w64 has these too, with the descriptor functions of its C library.
#include <fcntl.h>
#include <unistd.h>

#include "test_support.h"

namespace {

using xmltest::bytes;
using xmltest::holdsBytes;
using xmltest::Item;
using xmltest::rowName;

// buf after a skipped comment holds no item; its content is not checked.
const std::string kAnyBuf = "<any>";

struct TagCase {
    const char *name;  // row name, shown when it fails
    std::string input; // bytes after the opening "<"
    int32_t result;    // what XML_getTag returns
    int32_t kind;      // kind afterwards (the record starts with XML_TEXT)
    std::string tag;   // tag afterwards (the record starts with "prev")
    std::string buf;   // stored text, followed by its terminator
    bool delivered;    // whether the callback ran, once
};

// Rows print as their names.
using xmltest::operator<<;

// Names about one block long: where they end decides how the name is found.
const std::string n15 = "abcdefghijklmno";
const std::string n16 = n15 + "p";
const std::string n17 = n16 + "q";
const std::string n63(63, 'n');
const std::string n64(64, 'n');
const std::string n200(200, 'n');

const TagCase kRuleCases[] = {
    {"start_tag", "a>", 1, XML_START, "a", "a", true},
    {"attributes_stay_in_text", "a x='1' y=\"2\">", 13, XML_START, "a", "a x='1' y=\"2\"", true},
    {"quoted_gt_stays_in_text", "a x='>'>", 7, XML_START, "a", "a x='>'", true},
    {"double_quoted_gt_stays_in_text", "a x=\">\">", 7, XML_START, "a", "a x=\">\"", true},
    {"apostrophe_inside_double_quotes", "a x=\"it's\" y='>'>", 16, XML_START, "a",
     "a x=\"it's\" y='>'", true},
    {"double_quote_inside_apostrophes", "a x='\"' y=\">\">", 13, XML_START, "a", "a x='\"' y=\">\"",
     true},
    {"empty_quoted_runs", "a x='' y=\"\">", 11, XML_START, "a", "a x='' y=\"\"", true},
    {"cr_lf_is_one_lf", "a\r\nb='1'>", 7, XML_START, "a", "a\nb='1'", true},
    {"cr_alone_is_lf", "a\rb>", 3, XML_START, "a", "a\nb", true},
    {"blank_lines_fold", "a\n\n\r\n\r\rb>", 3, XML_START, "a", "a\nb", true},
    {"blank_lines_fold_in_quotes", "a x='1\r\n\r\n2'>", 9, XML_START, "a", "a x='1\n2'", true},
    {"breaks_with_space_between_stay", "a\n \nb>", 5, XML_START, "a", "a\n \nb", true},
    {"leading_blank_lines_fold", "\n\r\na>", 2, XML_START, "", "\na", true},
    {"empty_element", "br/>", 3, XML_EMPTY, "br", "br/", true},
    {"empty_element_with_attribute", "p x='1'/>", 8, XML_EMPTY, "p", "p x='1'/", true},
    {"space_after_slash_is_start", "p/ >", 3, XML_START, "p", "p/ ", true},
    {"slash_inside_last_quote_is_start", "p x='/'>", 7, XML_START, "p", "p x='/'", true},
    {"end_tag_counts_name_only", "/b>", 1, XML_END, "b", "/b", true},
    {"end_tag_with_trailing_space", "/b \n>", 3, XML_END, "b", "/b \n", true},
    {"end_tag_never_empty_element", "/b/>", 2, XML_END, "b", "/b/", true},
    {"end_tag_empty_name", "/>", 0, XML_END, "", "/", true},
    {"end_tag_space_before_name", "/ b>", 2, XML_END, "", "/ b", true},
    {"pi_is_start_tag", "?xml version='1.0'?>", 19, XML_START, "?xml", "?xml version='1.0'?", true},
    {"pi_quoted_gt", "?pi a='?>'?>", 11, XML_START, "?pi", "?pi a='?>'?", true},
    {"nothing_between_brackets", ">", 0, 0, "prev", "", false},
    {"declaration_not_delivered", "!DOCTYPE html>", 13, 0, "prev", "!DOCTYPE html", false},
    {"declaration_quoted_gt", "!ENTITY e 'a>b'>", 15, 0, "prev", "!ENTITY e 'a>b'", false},
    {"bare_bang_is_declaration", "!>", 1, 0, "prev", "!", false},
    {"bang_dash_is_declaration", "!-x>", 3, 0, "prev", "!-x", false},
    {"late_dashes_are_declaration", "!x--y-->", 7, 0, "prev", "!x--y--", false},
    {"comment_skipped", "!-- hi -->", 0, XML_TEXT, "prev", kAnyBuf, false},
    {"comment_three_dashes_go_on", "!-- a ---> b -->", 0, XML_TEXT, "prev", kAnyBuf, false},
    {"comment_one_dash_goes_on", "!-- a -> b -->", 0, XML_TEXT, "prev", kAnyBuf, false},
    {"comment_letter_resets_dashes", "!-- --x> ----a-->", 0, XML_TEXT, "prev", kAnyBuf, false},
    {"comment_opening_then_gt_goes_on", "!-->x-->", 0, XML_TEXT, "prev", kAnyBuf, false},
    {"comment_opening_dash_gt_goes_on", "!--->x-->", 0, XML_TEXT, "prev", kAnyBuf, false},
    {"empty_comment", "!---->", 0, XML_TEXT, "prev", kAnyBuf, false},
    {"comment_quotes_have_no_effect", "!-- ' \" -->", 0, XML_TEXT, "prev", kAnyBuf, false},
    {"comment_markup_inside", "!-- <a x='>'> -->", 0, XML_TEXT, "prev", kAnyBuf, false},
    {"leading_space_empty_name", " a>", 2, XML_START, "", " a", true},
    {"leading_tab_empty_name", "\ta x='1'>", 8, XML_START, "", "\ta x='1'", true},
    {"name_ends_at_space", "ab c>", 4, XML_START, "ab", "ab c", true},
    {"name_ends_at_tab", "ab\tc>", 4, XML_START, "ab", "ab\tc", true},
    {"name_ends_at_lf", "ab\nc>", 4, XML_START, "ab", "ab\nc", true},
    {"name_ends_at_cr", "ab\rc>", 4, XML_START, "ab", "ab\nc", true},
    {"name_ends_at_slash", "ab/c>", 4, XML_START, "ab", "ab/c", true},
    {"name_keeps_equals", "a=b>", 3, XML_START, "a=b", "a=b", true},
    {"name_keeps_quotes", "a'b'c>", 5, XML_START, "a'b'c", "a'b'c", true},
    {"name_keeps_lt", "a<b>", 3, XML_START, "a<b", "a<b", true},
    {"lt_is_ordinary_missing_gt_runs_on", "a x='1' <b y='>'>", 16, XML_START, "a",
     "a x='1' <b y='>'", true},
    {"nul_bytes_like_letters", bytes("a\0b x='\0'>"), 9, XML_START, bytes("a\0b"),
     bytes("a\0b x='\0'"), true},
    {"nul_first", bytes("\0>"), 1, XML_START, bytes("\0"), bytes("\0"), true},
    {"control_bytes_in_name", "a\001\037b c>", 6, XML_START, "a\001\037b", "a\001\037b c", true},
    {"control_byte_ends_no_long_name", n15 + "\013x y>", 19, XML_START, n15 + "\013x",
     n15 + "\013x y", true},
    {"end_tag_control_byte_in_name", "/a\014b>", 3, XML_END, "a\014b", "/a\014b", true},
    {"high_bytes_stored", "\xE9l\xE8ve a='\xFF'>", 11, XML_START, "\xE9l\xE8ve",
     "\xE9l\xE8ve a='\xFF'", true},
    {"name_15_then_space", n15 + " x>", 17, XML_START, n15, n15 + " x", true},
    {"name_16_then_space", n16 + " x>", 18, XML_START, n16, n16 + " x", true},
    {"name_16_then_gt", n16 + ">", 16, XML_START, n16, n16, true},
    {"name_17_then_gt", n17 + ">", 17, XML_START, n17, n17, true},
    {"end_tag_name_15", "/" + n15 + ">", 15, XML_END, n15, "/" + n15, true},
    {"end_tag_name_16", "/" + n16 + ">", 16, XML_END, n16, "/" + n16, true},
    {"name_holds_quoted_gt", "a'>'b c>", 7, XML_START, "a'>'b", "a'>'b c", true},
    {"name_63_kept", n63 + ">", 63, XML_START, n63, n63, true},
    {"name_64_cut_to_63", n64 + ">", 64, XML_START, n63, n64, true},
    {"name_200_cut_empty_element", n200 + "/>", 201, XML_EMPTY, n63, n200 + "/", true},
    {"end_tag_name_64_cut", "/" + n64 + ">", 64, XML_END, n63, "/" + n64, true},
    {"eof_at_once", "", -1, 0, "prev", "", false},
    {"eof_inside_tag", "a x", -1, 0, "prev", "a x", false},
    {"eof_inside_quoted_run", "a x='1>", -1, 0, "prev", "a x='1>", false},
    {"eof_inside_end_tag", "/b", -1, 0, "prev", "/b", false},
    {"eof_inside_declaration", "!DOCTYPE x", -1, 0, "prev", "!DOCTYPE x", false},
    {"eof_inside_comment", "!-- never", -1, XML_TEXT, "prev", kAnyBuf, false},
    {"eof_after_comment_dashes", "!-- x --", -1, XML_TEXT, "prev", kAnyBuf, false},
};

// Declarations holding a ">" in a CDATA section or an internal subset.
const TagCase kDeclarationCases[] = {
    {"cdata_holds_gt", "![CDATA[a>b]]>", 13, 0, "prev", "![CDATA[a>b]]", false},
    {"cdata_quotes_ordinary", "![CDATA[ it's \"x ]]>", 19, 0, "prev", "![CDATA[ it's \"x ]]",
     false},
    {"cdata_single_brackets_go_on", "![CDATA[ ]> ] ]]x]]>", 19, 0, "prev", "![CDATA[ ]> ] ]]x]]",
     false},
    {"cdata_three_brackets", "![CDATA[x]]]>", 12, 0, "prev", "![CDATA[x]]]", false},
    {"cdata_empty", "![CDATA[]]>", 10, 0, "prev", "![CDATA[]]", false},
    {"cdata_markup_inside", "![CDATA[<a><!-- ]]>", 18, 0, "prev", "![CDATA[<a><!-- ]]", false},
    {"cdata_line_breaks_fold", "![CDATA[a\r\n\r\nb]]>", 13, 0, "prev", "![CDATA[a\nb]]", false},
    {"bang_bracket_not_cdata_is_subset", "![INCLUDE[ x> ]]>", 16, 0, "prev", "![INCLUDE[ x> ]]",
     false},
    {"partial_cdata_opening_is_subset", "![CDAT[x]>]>", 11, 0, "prev", "![CDAT[x]>]", false},
    {"subset_quoted_gt", "!DOCTYPE r [<!ENTITY e 'a>b'>]>", 30, 0, "prev",
     "!DOCTYPE r [<!ENTITY e 'a>b'>]", false},
    {"subset_double_quoted_bracket", "!DOCTYPE r [<!ENTITY e \"]>\">]>", 29, 0, "prev",
     "!DOCTYPE r [<!ENTITY e \"]>\">]", false},
    {"subset_comment_holds_gt_and_quote", "!DOCTYPE r [<!-- ]> ' -->]>", 26, 0, "prev",
     "!DOCTYPE r [<!-- ]> ' -->]", false},
    {"subset_comment_three_dashes", "!DOCTYPE r [<!-- a ---> ]>", 25, 0, "prev",
     "!DOCTYPE r [<!-- a ---> ]", false},
    {"subset_nested_brackets", "!DOCTYPE r [<![IGNORE[<!ELEMENT x ANY>]]>]>", 42, 0, "prev",
     "!DOCTYPE r [<![IGNORE[<!ELEMENT x ANY>]]>]", false},
    {"quoted_bracket_before_subset", "!DOCTYPE r SYSTEM 'a[b>' [<!ENTITY e 'x'>]>", 42, 0, "prev",
     "!DOCTYPE r SYSTEM 'a[b>' [<!ENTITY e 'x'>]", false},
    {"quoted_gt_after_subset", "!DOCTYPE r [] 'a>b'>", 19, 0, "prev", "!DOCTYPE r [] 'a>b'", false},
    {"no_subset_unchanged", "!DOCTYPE r SYSTEM 'x>y'>", 23, 0, "prev", "!DOCTYPE r SYSTEM 'x>y'",
     false},
    {"eof_inside_cdata", "![CDATA[ a > b", -1, 0, "prev", "![CDATA[ a > b", false},
    {"eof_after_cdata_brackets", "![CDATA[x]]", -1, 0, "prev", "![CDATA[x]]", false},
    {"eof_inside_cdata_opening", "![CDA", -1, 0, "prev", "![CDA", false},
    {"eof_inside_subset", "!DOCTYPE r [<!ENTITY e 'x'>", -1, 0, "prev",
     "!DOCTYPE r [<!ENTITY e 'x'>", false},
    {"eof_inside_subset_quote", "!DOCTYPE r [ ']>", -1, 0, "prev", "!DOCTYPE r [ ']>", false},
    {"eof_inside_subset_comment", "!DOCTYPE r [<!-- ]>", -1, 0, "prev", "!DOCTYPE r [<!-- ]>",
     false},
    {"eof_after_subset", "!DOCTYPE r [ ]", -1, 0, "prev", "!DOCTYPE r [ ]", false},
};

class TagScanner : public xmltest::RecorderTestWithParam<TagCase> {};

TEST_P(TagScanner, StoresSetsAndDelivers) {
    const TagCase &row = GetParam();
    // A completed tag must leave the byte after its ">" unread. It is tried
    // both at the end of the input and with a run of bytes after it, which
    // lets the scanner read whole blocks from the tag's first byte on.
    const bool completes = row.result >= 0;
    const std::vector<std::string> tails =
        completes ? std::vector<std::string>{"#", "#" + std::string(40, 'z')}
                  : std::vector<std::string>{""};
    for (const std::string &tail : tails) {
        SCOPED_TRACE(tail.size() > 1 ? "followed by a long run" : "at the end of the input");
        xmltest::resetRecorder();
        xmltest::Record record(row.input + tail, 256);
        ASSERT_NE(record.get(), nullptr);
        // Filled as a stream is after the document's first "<" has been read,
        // so the tag's bytes already wait in the stream's buffer.
        ungetc(getc(record->file), record->file);
        record->kind = XML_TEXT;
        std::strcpy(record->tag, "prev");

        EXPECT_EQ(XML_getTag(record.get()), row.result);
        EXPECT_EQ(record->kind, row.kind);
        EXPECT_TRUE(holdsBytes(record->tag, row.tag)) << "tag";
        if (row.buf != kAnyBuf) {
            EXPECT_TRUE(holdsBytes(record->buf, row.buf)) << "buf";
        }

        std::vector<Item> expected;
        if (row.delivered) expected.push_back(Item{row.kind, row.tag.c_str(), row.buf.c_str()});
        EXPECT_EQ(xmltest::recorder().items, expected);
        EXPECT_EQ(getc(record->file), completes ? '#' : EOF);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, TagScanner, ::testing::ValuesIn(kRuleCases), rowName<TagCase>);
INSTANTIATE_TEST_SUITE_P(Declarations, TagScanner, ::testing::ValuesIn(kDeclarationCases),
                         rowName<TagCase>);

class TagScannerTest : public xmltest::RecorderTest {};

// A comment or declaration leaves tag alone, so a following text still names
// the tag before it.
TEST_F(TagScannerTest, CommentAndDeclarationKeepTag) {
    xmltest::Record record("p>x<!-- c -->y<!DOCTYPE d>z<", 64);
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(XML_getTag(record.get()), 1);
    EXPECT_EQ(XML_getText(record.get()), 1);
    EXPECT_EQ(XML_getTag(record.get()), 0);
    EXPECT_EQ(XML_getText(record.get()), 1);
    EXPECT_EQ(XML_getTag(record.get()), 10);
    EXPECT_EQ(XML_getText(record.get()), 1);
    const std::vector<Item> expected = {
        {XML_START, "p", "p"}, {XML_TEXT, "p", "x"}, {XML_TEXT, "p", "y"}, {XML_TEXT, "p", "z"}};
    EXPECT_EQ(xmltest::recorder().items, expected);
}

// A tag of bufSize - 1 characters fits with its terminator.
TEST_F(TagScannerTest, TagFillingBufferIsDelivered) {
    for (int32_t bufSize : {2, 3, 8, 64, 4097, 32768}) {
        SCOPED_TRACE(bufSize);
        xmltest::resetRecorder();
        const std::string text(static_cast<size_t>(bufSize - 1), 'a');
        xmltest::Record record(text + ">#", bufSize);
        ASSERT_NE(record.get(), nullptr);
        EXPECT_EQ(XML_getTag(record.get()), bufSize - 1);
        EXPECT_EQ(record->kind, XML_START);
        EXPECT_TRUE(holdsBytes(record->buf, text));
        ASSERT_EQ(xmltest::recorder().items.size(), 1u);
        EXPECT_EQ(getc(record->file), '#');
    }
}

// Folded line breaks are never stored, so they do not count against the size.
TEST_F(TagScannerTest, FoldedLinesDoNotCount) {
    xmltest::Record record("a\r\n\r\n\n\nb>", 4);
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(XML_getTag(record.get()), 3);
    EXPECT_TRUE(holdsBytes(record->buf, "a\nb"));
}

// A comment is never stored, so any length fits once "!-" does.
TEST_F(TagScannerTest, LongCommentFitsSmallBuffer) {
    xmltest::Record record("!--" + std::string(100000, 'c') + "- > ' \" -->#", 3);
    ASSERT_NE(record.get(), nullptr);
    record->kind = XML_END;
    EXPECT_EQ(XML_getTag(record.get()), 0);
    EXPECT_EQ(record->kind, XML_END);
    EXPECT_EQ(getc(record->file), '#');
}

// CDATA sections and internal subsets store what fits and pass over the rest.
TEST_F(TagScannerTest, LongSectionsNeverOverflow) {
    std::string body;
    for (int i = 0; i < 300; ++i) body += " a>'\"[]";
    const std::string cdata = "![CDATA[" + body + "]]";
    const std::string subset = "!DOCTYPE r [<!ENTITY e '" + body + "'><!--" + body + "-->]";
    for (int32_t bufSize : {2, 3, 9, 10, 12, 13, 64, 4096}) {
        for (const std::string *text : {&cdata, &subset}) {
            // Before the "[" of a subset the ordinary rule applies.
            if (text == &subset && bufSize < 12) continue;
            SCOPED_TRACE(testing::Message() << bufSize << " " << text->substr(0, 9));
            xmltest::Record record(*text + ">#", bufSize);
            ASSERT_NE(record.get(), nullptr);
            const size_t kept = std::min(text->size(), static_cast<size_t>(bufSize - 1));
            EXPECT_EQ(XML_getTag(record.get()), static_cast<int32_t>(kept));
            EXPECT_EQ(record->kind, 0);
            EXPECT_TRUE(holdsBytes(record->buf, text->substr(0, kept)));
            EXPECT_EQ(getc(record->file), '#');
        }
    }
    EXPECT_TRUE(xmltest::recorder().items.empty());
}

// ---- CDATA sections under standard reading ----

// A section's content arrives in chunks of bufSize - 1 characters, whatever
// the buffer's size next to the section's length: the "]" of the closing
// "]]>" never, a CR LF pair as one line feed, never split, and every chunk,
// white space only included. XML_getTag, which looks at no stop, delivers
// them all and leaves the stream right after the section.
struct CdataCase {
    const char *name;
    const char *section; // between "<![CDATA[" and "]]>"
    const char *content; // what the chunks joined give
};
void PrintTo(const CdataCase &row, std::ostream *out) { *out << row.name; }

const CdataCase kCdataCases[] = {
    {"plain", "abcdefghij", "abcdefghij"},
    {"brackets_before_the_end", "ab]]]]", "ab]]]]"},
    {"brackets_that_close_nothing", "]a]]b]>c]]", "]a]]b]>c]]"},
    {"line_ends", "a\r\nb\rc\n\r\n\r", "a\nb\nc\n\n\n"},
    {"white_space_only", " \t\r\n  ", " \t\n  "},
    {"markup_and_references", "<a x='>'>&amp;</a>", "<a x='>'>&amp;</a>"},
};

class CdataChunks : public xmltest::RecorderTestWithParam<CdataCase> {};

TEST_P(CdataChunks, EveryBufferSizeAroundTheSection) {
    const CdataCase &row = GetParam();
    const std::string content = row.content;
    const std::string section = std::string("<![CDATA[") + row.section + "]]>";
    for (int32_t bufSize = 2; bufSize <= static_cast<int32_t>(content.size()) + 3; ++bufSize) {
        SCOPED_TRACE(testing::Message() << "bufSize " << bufSize);
        const auto limit = static_cast<size_t>(bufSize - 1);
        std::vector<Item> chunks;
        for (size_t at = 0; at < content.size(); at += limit)
            chunks.push_back({XML_TEXT | XML_CDATA, "r", content.substr(at, limit)});

        // The tag scanner alone, after the "<".
        xmltest::resetRecorder();
        xmltest::Record record(section.substr(1) + "#", bufSize);
        ASSERT_NE(record.get(), nullptr);
        record->options = XMLMIN_STANDARD;
        std::strcpy(record->tag, "r");
        record->stop = 1; // looked at by XML_stream only
        EXPECT_EQ(XML_getTag(record.get()), 0);
        EXPECT_EQ(xmltest::recorder().items, chunks);
        EXPECT_EQ(getc(record->file), '#');

        // Both drivers, between two tags; the end tag needs two characters.
        if (bufSize < 3) continue;
        std::vector<Item> items = {{XML_START, "r", "r"}};
        items.insert(items.end(), chunks.begin(), chunks.end());
        items.push_back({XML_END, "r", "/r"});
        const std::string document = "<r>" + section + "</r>";
        for (const xmltest::Driver driver : {xmltest::Driver::Stream, xmltest::Driver::Steps}) {
            SCOPED_TRACE(xmltest::driverName(driver));
            FILE *file = xmltest::openBytes(document);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(xmltest::streamFile(file, document.size(), bufSize, driver, nullptr,
                                          XMLMIN_STANDARD),
                      items);
            std::fclose(file);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sections, CdataChunks, ::testing::ValuesIn(kCdataCases),
                         rowName<CdataCase>);

// The default rules skip a section as a declaration, with nothing delivered.
TEST_F(TagScannerTest, CdataIsSkippedUnderTheReadersOwnRules) {
    xmltest::Record record("![CDATA[a]]>b]]>#", 64);
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(XML_getTag(record.get()), 11); // "![CDATA[a]]" stored
    EXPECT_EQ(record->kind, 0);
    EXPECT_EQ(getc(record->file), 'b');
    EXPECT_TRUE(xmltest::recorder().items.empty());
}

// ---- the overflow exit ----

struct OverflowCase {
    const char *name;
    std::string input; // bytes after the opening "<"
    int32_t bufSize;
};

const OverflowCase kOverflowCases[] = {
    {"bufSize_chars_at_2", "ab>", 2},
    {"bufSize_chars_at_3", "abc>", 3},
    {"bufSize_chars_at_8", "abcdefgh>", 8},
    {"bufSize_chars_at_64", std::string(64, 'a') + ">", 64},
    {"bufSize_chars_at_32768", std::string(32768, 'a') + ">", 32768},
    {"quotes_count", "a='123'>", 7},
    {"end_tag_slash_counts", "/ab>", 3},
    {"unclosed_quote_runs_on", "a x='>>>>>>>>>>>'>", 8},
    {"before_end_of_input", "abcdefgh", 8},
    {"pi", "?xml version='1.0'?>", 19},
    {"declaration_without_subset", "!DOCTYPE html>", 13},
    {"declaration_before_subset", "!DOCTYPE r [ ]>", 11},
    {"nul_bytes_count", bytes("\0\0\0\0>"), 4},
};

// Runs in the child: stdout goes to a file the parent reads afterwards.
void scanUntilExit(const std::string &input, int32_t bufSize, const std::string &out) {
    if (std::freopen(out.c_str(), "wb", stdout) == nullptr) std::_Exit(2);
    xmltest::Record record(input, bufSize);
    XML_getTag(record.get());
    std::fflush(stdout);
    std::_Exit(3); // reached only when the tag fitted
}

class TagScannerDeathTest : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(TagScannerDeathTest, TagNotFittingEndsProcess) {
    const OverflowCase &row = GetParam();
    const std::string out = xmltest::scratchPath("overflow");
    std::fflush(stdout);
    EXPECT_EXIT(scanUntilExit(row.input, row.bufSize, out), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(xmltest::readWholeFile(out), "\n XML error: text overflow");
    std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Overflow, TagScannerDeathTest, ::testing::ValuesIn(kOverflowCases),
                         rowName<OverflowCase>);

// With an overflow function the same tags end the scan instead: -1 as at the
// end of input, kind 0, the first bufSize - 1 characters in buf, nothing
// delivered or printed, and the stream right after the character that did
// not fit (every row stores each byte it reads, so that is byte bufSize).
class TagScannerOverflow : public xmltest::RecorderTestWithParam<OverflowCase> {};

TEST_P(TagScannerOverflow, OverflowFunctionEndsScan) {
    const OverflowCase &row = GetParam();
    struct Seen {
        int calls = 0;
        int32_t kind = -1;
        std::string buf;
        long position = -1;
    } seen;
    xmltest::Record record(row.input + "#", row.bufSize);
    ASSERT_NE(record.get(), nullptr);
    ungetc(getc(record->file), record->file); // the tag's bytes wait in the stream's buffer
    record->kind = XML_START;
    record->user = &seen;
    record->overflow = [](XMLmin *r) -> int32_t {
        auto *s = static_cast<Seen *>(r->user);
        ++s->calls;
        s->kind = r->kind;
        s->buf.assign(r->buf, static_cast<size_t>(r->bufSize));
        s->position = ftell(r->file);
        return 1; // ignored
    };
    const std::string out = xmltest::scratchPath("overflow_hook");
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_NE(std::freopen(out.c_str(), "w", stdout), nullptr);

    const int32_t result = XML_getTag(record.get());

    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.kind, 0);
    EXPECT_EQ(record->kind, 0);
    const auto stored = static_cast<size_t>(row.bufSize - 1);
    EXPECT_EQ(seen.buf, row.input.substr(0, stored) + std::string(1, '\0'));
    EXPECT_EQ(seen.position, row.bufSize);
    EXPECT_EQ(ftell(record->file), row.bufSize);
    EXPECT_TRUE(xmltest::recorder().items.empty());
    EXPECT_EQ(xmltest::readWholeFile(out), "");
    std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Overflow, TagScannerOverflow, ::testing::ValuesIn(kOverflowCases),
                         rowName<OverflowCase>);

// The process that ends at a tag too long leaves a descriptor it shares with
// another process right after the character that did not fit, as
// byte-at-a-time reading would, so that process can go on reading from there.
TEST(TagOverflowDeathTest, SharedDescriptorStandsAfterByte) {
#ifdef _WIN32
    GTEST_SKIP() << "a death test's process is started afresh here (no fork), so it shares no "
                    "descriptor with the test";
#endif
    const std::string document = "<a><abcdefghij/><b/>";
    const std::string path = xmltest::scratchPath("overflow_shared");
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(document.data(), 1, document.size(), out);
    std::fclose(out);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    unlink(path.c_str());
    const std::string log = xmltest::scratchPath("overflow_shared_out");
    std::fflush(stdout);
    EXPECT_EXIT(
        {
            if (std::freopen(log.c_str(), "w", stdout) == nullptr) _exit(2);
            FILE *file = fdopen(dup(fd), "r");
            XMLmin *record = new_XMLmin(8, 4);
            XML_stream(record, file);
            _exit(3);
        },
        ::testing::ExitedWithCode(1), "");
    // "abcdefg" fills the buffer; "h" does not fit and is the last byte read.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(document.find('h') + 1));
    EXPECT_EQ(xmltest::readWholeFile(log), "\n XML error: text overflow");
    close(fd);
    std::remove(log.c_str());
}

int32_t printItem(XMLmin *record) {
    std::printf("[%d %s]", record->kind, record->kind == XML_TEXT ? record->buf : record->tag);
    return 0;
}

void streamUntilExit(const std::string &document, int32_t bufSize, const std::string &out) {
    if (std::freopen(out.c_str(), "wb", stdout) == nullptr) std::_Exit(2);
    XMLmin *record = new_XMLmin(bufSize, 4);
    record->callback = printItem;
    FILE *file = xmltest::openBytes(document);
    XML_stream(record, file);
    std::fflush(stdout);
    std::_Exit(3);
}

// Items before the tag that does not fit have been handled; nothing after it is.
TEST(TagOverflowDeathTest, ItemsBeforeOverflowAreHandled) {
    const std::string out = xmltest::scratchPath("overflow_stream");
    std::fflush(stdout);
    EXPECT_EXIT(streamUntilExit("<a>text<b/><abcdefgh><c/>", 8, out), ::testing::ExitedWithCode(1),
                "");
    EXPECT_EQ(xmltest::readWholeFile(out), "[1 a][4 text][3 b]\n XML error: text overflow");
    std::remove(out.c_str());
}

} // namespace
