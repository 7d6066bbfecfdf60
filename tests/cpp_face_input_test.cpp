// The C++ face over memory input, standard reading and endings: documents
// held in a string_view, the bytes consumed, how each document ended, the
// elements open, and CDATA texts as Item shows them.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"
#include "xmlmin.hpp"

namespace {

struct MemoryRow {
    const char *name;
    std::string document;
    size_t viewed;                 // bytes of document the view holds
    const char *stopAt;            // a tag name at which onItem stops, or null
    std::vector<std::string> seen; // names and texts delivered
    size_t consumed;
    int32_t ending;
};
void PrintTo(const MemoryRow &row, std::ostream *out) { *out << row.name; }

class CppReaderMemory : public ::testing::TestWithParam<MemoryRow> {};

// The same items, bytes consumed and ending as the reader gives for a
// buffer; nothing past the view is read, terminator or not.
TEST_P(CppReaderMemory, ItemsConsumedAndEnding) {
    const MemoryRow &row = GetParam();
    xmlmin::Reader reader(64, 4);
    const std::string_view data(row.document.data(), row.viewed);
    std::vector<std::string> seen;
    const size_t consumed = reader.stream(data, [&](const xmlmin::Item &item) {
        seen.emplace_back(item.kind() & XML_TEXT ? item.text() : item.name());
        if (row.stopAt != nullptr && item.is(row.stopAt) != 0) reader.stop();
    });
    EXPECT_EQ(seen, row.seen);
    EXPECT_EQ(consumed, row.consumed);
    EXPECT_EQ(reader.ending(), row.ending);
    EXPECT_EQ(reader.record()->file, nullptr);
    EXPECT_EQ(reader.record()->depth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CppReaderMemory,
    ::testing::Values(
        MemoryRow{"Whole", "<a>t<b/></a>", 12, nullptr, {"a", "t", "b", "a"}, 12, XML_END_INPUT},
        MemoryRow{"ViewEndsBeforeMore", "<a/><b/>", 4, nullptr, {"a"}, 4, XML_END_INPUT},
        MemoryRow{"StopAfterTag", "<a><b/><c/></a>", 15, "b", {"a", "b"}, 7, XML_END_STOPPED},
        MemoryRow{"CutInsideTag", "<a><b x='1", 10, nullptr, {"a"}, 10, XML_END_TRUNCATED},
        MemoryRow{"ElementsLeftOpen", "<a><b>", 6, nullptr, {"a", "b"}, 6, XML_END_TRUNCATED},
        MemoryRow{"StrayGreaterThan", "<a>x>y</a>", 10, nullptr, {"a"}, 5, XML_END_STRAY_GT},
        MemoryRow{"Empty", "", 0, nullptr, {}, 0, XML_END_NO_DOCUMENT}),
    xmltest::rowName<MemoryRow>);

TEST(CppReaderMemory, NullEmptyViewReadsNothing) {
    xmlmin::Reader reader(16, 2);
    int items = 0;
    EXPECT_EQ(reader.stream(std::string_view(), [&](const xmlmin::Item &) { ++items; }), 0u);
    EXPECT_EQ(items, 0);
    EXPECT_EQ(reader.ending(), XML_END_NO_DOCUMENT);
}

// Exceptions and overflows leave a memory stream as they leave a FILE one,
// and the Reader reads on.
TEST(CppReaderMemory, ExceptionAndOverflowLeaveReaderUsable) {
    xmlmin::Reader reader(16, 4);
    EXPECT_THROW(reader.stream(std::string_view("<a><b/></a>"),
                               [](const xmlmin::Item &item) {
                                   if (item.is("b") != 0) throw std::domain_error("b");
                               }),
                 std::domain_error);
    EXPECT_EQ(reader.ending(), XML_END_STOPPED);
    EXPECT_THROW(reader.stream(std::string_view("<a><a-tag-too-long-here/></a>"),
                               [](const xmlmin::Item &) {}),
                 xmlmin::overflow_error);
    EXPECT_EQ(reader.ending(), XML_END_OVERFLOW);
    EXPECT_EQ(reader.record()->depth, 0);
    std::vector<std::string> names;
    const std::string_view good = "<x><y/></x>";
    EXPECT_EQ(
        reader.stream(good, [&](const xmlmin::Item &item) { names.emplace_back(item.name()); }),
        good.size());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "x"}));
    EXPECT_EQ(reader.ending(), XML_END_INPUT);
}

// A memory document inside a FILE one and the other way round; the nested
// ending is visible once the nested stream() returns, the outer level is put
// back, and the outer document ends on its own terms.
TEST(CppReaderMemory, NestsWithFileStreams) {
    xmlmin::Reader reader(32, 4);
    FILE *outer = xmltest::openBytes("<r><inc/><after/></r>");
    std::vector<std::string> seen;
    int32_t innerEnding = XML_END_NONE, levelAfter = -1;
    size_t innerConsumed = 0;
    reader.stream(outer, [&](const xmlmin::Item &item) {
        seen.emplace_back(item.name());
        if (item.is("inc") == 0) return;
        innerConsumed =
            reader.stream(std::string_view("<n><m/></n><junk"), [&](const xmlmin::Item &nested) {
                seen.emplace_back(nested.name());
                if (nested.is("m") != 0) reader.stop();
            });
        innerEnding = reader.ending();
        levelAfter = reader.level();
    });
    fclose(outer);
    EXPECT_EQ(seen, (std::vector<std::string>{"r", "inc", "n", "m", "after", "r"}));
    EXPECT_EQ(innerConsumed, 7u);
    EXPECT_EQ(innerEnding, XML_END_STOPPED);
    EXPECT_EQ(levelAfter, 1); // <r> is open in the outer document
    EXPECT_EQ(reader.ending(), XML_END_INPUT);
}

// level() counts the elements open, the start tag's own included.
TEST(CppReaderMemory, LevelDuringItems) {
    xmlmin::Reader reader(32, 2);
    std::vector<int32_t> levels;
    reader.stream(std::string_view("<?xml version='1.0'?><a><b>t</b><c/></a>"),
                  [&](const xmlmin::Item &) { levels.push_back(reader.level()); });
    // <?xml?>, <a>, <b>, t, </b>, <c/>, </a>
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 2, 1, 1, 0}));
    EXPECT_EQ(reader.ending(), XML_END_INPUT);
}

// Standard reading, set through the face and kept in the record: a CDATA
// section's text is marked and left as it stands, other texts decode.
TEST(CppReaderStandard, CdataOnItem) {
    xmlmin::Reader reader(64, 2);
    reader.setOptions(XMLMIN_STANDARD);
    EXPECT_EQ(reader.record()->options, XMLMIN_STANDARD);
    struct Seen {
        bool cdata;
        int32_t kind;
        std::string raw, decoded;
    };
    std::vector<Seen> texts;
    const std::string document = "<a>x &amp; y<![CDATA[if (a &amp;& b < c) ]]></a>";
    auto collect = [&](const xmlmin::Item &item) {
        if ((item.kind() & XML_TEXT) == 0) return;
        char out[64];
        texts.push_back({item.cdata(), item.kind(), std::string(item.text()),
                         std::string(item.decodedText(out).value_or("(none)"))});
        EXPECT_EQ(item.decodedText(), texts.back().decoded);
    };
    reader.stream(std::string_view(document), collect);
    FILE *file = xmltest::openBytes(document);
    reader.stream(file, collect); // the FILE path gives the same
    fclose(file);
    ASSERT_EQ(texts.size(), 4u);
    for (size_t i = 0; i < 4; i += 2) {
        EXPECT_FALSE(texts[i].cdata);
        EXPECT_EQ(texts[i].kind, XML_TEXT);
        EXPECT_EQ(texts[i].decoded, "x & y");
        EXPECT_TRUE(texts[i + 1].cdata);
        EXPECT_EQ(texts[i + 1].kind, XML_TEXT | XML_CDATA);
        EXPECT_EQ(texts[i + 1].raw, "if (a &amp;& b < c) ");
        EXPECT_EQ(texts[i + 1].decoded, "if (a &amp;& b < c) "); // literal: not decoded
    }
    EXPECT_EQ(reader.options(), XMLMIN_STANDARD);
    EXPECT_EQ(reader.ending(), XML_END_INPUT);
}

} // namespace
