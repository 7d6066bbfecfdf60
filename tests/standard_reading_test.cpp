// Standard reading (record->options = XMLMIN_STANDARD), case by case as XML
// reads each construct: line ends, white space in quoted values, CDATA
// sections and their chunks, processing instructions, what comes before the
// first "<", ">" in texts; through XML_stream, XML_streamBuffer and XML_get.
// Each row's items are written out by hand; the byte-at-a-time model of the
// fuzz targets must give them too. Then the attribute locator's rules.
#include <cstdio>
#include <string>
#include <vector>

#include "model.h"
#include "test_support.h"

namespace {

using xmltest::Item;
// CDATA chunks carry both bits, so the rows tell them apart from ordinary text, whose kind is
// XML_TEXT alone.
constexpr int32_t kCdata = XML_TEXT | XML_CDATA;

struct StandardCase {
    const char *name;
    std::string document;
    // One byte goes to the terminator, so a chunk holds at most bufSize - 1 characters: with 4,
    // "abcdefg" arrives as "abc", "def" and "g". Rows that are not about chunks use 64, which lets
    // each item fit whole.
    int32_t bufSize;
    // Kind, tag and text of each item in order. A text or CDATA item carries the name of the
    // latest tag, even one already closed: after "<a/>" in cdata_keeps_tag both "t" and "x" name
    // "a", not "r".
    std::vector<Item> items;
};

// GoogleTest finds this overload by argument type and prints a failing row by its name instead of
// dumping the struct's bytes.
void PrintTo(const StandardCase &row, std::ostream *out) { *out << row.name; }

// Small sizes put a chunk's edge where a rule is at stake. With 3, "a\r\nb" gives "a\n" then "b":
// the pair takes one place and its line feed does not open the next chunk. With 3, the blank chunk
// in "ab  cd" is dropped from a text, while CDATA keeps its blank chunks. No row goes below 3,
// since the end tag "/r" and its terminator need three bytes and a tag that does not fit would end
// the process.
const StandardCase kCases[] = {
    {"line_ends",
     "<r a='x\r\ny'>a\r\nb\rc\n\nd\r\r</r>",
     64,
     {{XML_START, "r", "r a='x y'"}, {XML_TEXT, "r", "a\nb\nc\n\nd\n\n"}, {XML_END, "r", "/r"}}},
    {"white_space_in_values",
     "<r a='1\t2\n3' b=\"\t\" c='&#10;'/>",
     64,
     {{XML_EMPTY, "r", "r a='1 2 3' b=\" \" c='&#10;'/"}}},
    {"line_feeds_between_attributes",
     "<r\n\na='1'\r\n\t/>",
     64,
     {{XML_EMPTY, "r", "r\n\na='1'\n\t/"}}},
    {"cdata",
     "<r><![CDATA[a<b>&amp;'\"]]></r>",
     64,
     {{XML_START, "r", "r"}, {kCdata, "r", "a<b>&amp;'\""}, {XML_END, "r", "/r"}}},
    {"cdata_empty", "<r><![CDATA[]]></r>", 64, {{XML_START, "r", "r"}, {XML_END, "r", "/r"}}},
    {"cdata_white_space",
     "<r><![CDATA[ \r\n ]]></r>",
     64,
     {{XML_START, "r", "r"}, {kCdata, "r", " \n "}, {XML_END, "r", "/r"}}},
    {"cdata_keeps_tag",
     "<r><a/>t<![CDATA[x]]></r>",
     64,
     {{XML_START, "r", "r"},
      {XML_EMPTY, "a", "a/"},
      {XML_TEXT, "a", "t"},
      {kCdata, "a", "x"},
      {XML_END, "r", "/r"}}},
    {"cdata_chunks",
     "<r><![CDATA[abcdefg]]></r>",
     4,
     {{XML_START, "r", "r"},
      {kCdata, "r", "abc"},
      {kCdata, "r", "def"},
      {kCdata, "r", "g"},
      {XML_END, "r", "/r"}}},
    {"cdata_exact_chunks",
     "<r><![CDATA[abcdef]]></r>",
     4,
     {{XML_START, "r", "r"}, {kCdata, "r", "abc"}, {kCdata, "r", "def"}, {XML_END, "r", "/r"}}},
    {"cdata_chunk_of_white_space",
     "<r><![CDATA[ab   ]]></r>",
     3,
     {{XML_START, "r", "r"},
      {kCdata, "r", "ab"},
      {kCdata, "r", "  "},
      {kCdata, "r", " "},
      {XML_END, "r", "/r"}}},
    {"cdata_brackets",
     "<r><![CDATA[a]]]]]></r>",
     64,
     {{XML_START, "r", "r"}, {kCdata, "r", "a]]]"}, {XML_END, "r", "/r"}}},
    {"cdata_brackets_in_chunks",
     "<r><![CDATA[a]]]]]></r>",
     3,
     {{XML_START, "r", "r"}, {kCdata, "r", "a]"}, {kCdata, "r", "]]"}, {XML_END, "r", "/r"}}},
    {"cdata_not_ended_by_one_bracket",
     "<r><![CDATA[a]>b]]></r>",
     64,
     {{XML_START, "r", "r"}, {kCdata, "r", "a]>b"}, {XML_END, "r", "/r"}}},
    {"cdata_line_end_across_chunks",
     "<r><![CDATA[a\r\nb]]></r>",
     3,
     {{XML_START, "r", "r"}, {kCdata, "r", "a\n"}, {kCdata, "r", "b"}, {XML_END, "r", "/r"}}},
    {"text_line_end_across_chunks",
     "<r>a\r\nbc</r>",
     3,
     {{XML_START, "r", "r"}, {XML_TEXT, "r", "a\n"}, {XML_TEXT, "r", "bc"}, {XML_END, "r", "/r"}}},
    {"text_chunk_of_white_space",
     "<r>ab  cd</r>",
     3,
     {{XML_START, "r", "r"}, {XML_TEXT, "r", "ab"}, {XML_TEXT, "r", "cd"}, {XML_END, "r", "/r"}}},
    {"instruction_with_quotes",
     "<r><?pi don't?>x</r>",
     64,
     {{XML_START, "r", "r"},
      {XML_START, "?pi", "?pi don't?"},
      {XML_TEXT, "?pi", "x"},
      {XML_END, "r", "/r"}}},
    {"instruction_with_gt",
     "<?pi a='>' \"?\"?><r/>",
     64,
     {{XML_START, "?pi", "?pi a='>' \"?\"?"}, {XML_EMPTY, "r", "r/"}}},
    {"instruction_needs_its_own_question_mark",
     "<?>?><r/>",
     64,
     {{XML_START, "?>?", "?>?"}, {XML_EMPTY, "r", "r/"}}},
    {"instruction_line_ends",
     "<?pi a\r\n\tb?><r/>",
     64,
     {{XML_START, "?pi", "?pi a\n\tb?"}, {XML_EMPTY, "r", "r/"}}},
    {"byte_order_mark_and_white_space", "\xEF\xBB\xBF \r\n\t<r/>", 64, {{XML_EMPTY, "r", "r/"}}},
    {"gt_in_text",
     "<r>a > b</r><s>c</s>",
     64,
     {{XML_START, "r", "r"},
      {XML_TEXT, "r", "a > b"},
      {XML_END, "r", "/r"},
      {XML_START, "s", "s"},
      {XML_TEXT, "s", "c"},
      {XML_END, "s", "/s"}}},
    {"blank_texts",
     "<r>  \r\n <a/>\t</r>",
     64,
     {{XML_START, "r", "r"}, {XML_EMPTY, "a", "a/"}, {XML_END, "r", "/r"}}},
    {"declarations_and_comments",
     "<!DOCTYPE r [<!ENTITY e 'x>'>]><r><!-- <a/> --></r>",
     64,
     {{XML_START, "r", "r"}, {XML_END, "r", "/r"}}},
    {"references_stay",
     "<r a='&amp;'>&lt;&#x3C;</r>",
     64,
     {{XML_START, "r", "r a='&amp;'"}, {XML_TEXT, "r", "&lt;&#x3C;"}, {XML_END, "r", "/r"}}},
};

enum class Path { Stream, Buffer, Steps };

class StandardReading : public xmltest::RecorderTestWithParam<StandardCase> {};

// The model and the reader are each compared with the handwritten items rather than with one
// another, so an error they share still shows, and a failure tells which of them departs from the
// row.
TEST_P(StandardReading, ItemsAsXmlReadsThem) {
    const StandardCase &row = GetParam();
    // The model has no record to take options from, so standard reading is chosen here and once
    // more on each record below.
    fuzz::ModelRules rules;
    rules.standard = true;
    const auto *bytes = reinterpret_cast<const uint8_t *>(row.document.data());
    EXPECT_EQ(
        xmltest::itemsOf(fuzz::modelRead(bytes, row.document.size(), row.bufSize, rules).items),
        row.items)
        << "the model";

    for (Path path : {Path::Stream, Path::Buffer, Path::Steps}) {
        SCOPED_TRACE(path == Path::Stream ? "stream" : path == Path::Buffer ? "buffer" : "steps");
        // Stepping starts with the first "<" already consumed, so whatever comes before it is
        // outside XML_get's part. This leaves out the row that begins with a byte order mark.
        if (path == Path::Steps && row.document[0] != '<') continue; // XML_get's caller reads it
        // The recorder is shared by the passes, so items of the previous path must go before the
        // next one runs.
        xmltest::resetRecorder();
        xmltest::Record record(row.bufSize);
        ASSERT_NE(record.get(), nullptr);
        record->options = XMLMIN_STANDARD;
        if (path == Path::Buffer) {
            // The return value counts the bytes consumed. Each row ends with its last tag, so
            // nothing may be left over.
            EXPECT_EQ(XML_streamBuffer(record.get(), row.document.data(), row.document.size()),
                      row.document.size());
        } else {
            FILE *file = xmltest::openBytes(row.document);
            ASSERT_NE(file, nullptr);
            xmltest::runDriver(record.get(), file,
                               path == Path::Stream ? xmltest::Driver::Stream
                                                    : xmltest::Driver::Steps,
                               row.document.size());
            // The counterpart of the byte count above: a stream from a file must stand at the same
            // place. It has to be asked before the file is closed.
            EXPECT_EQ(ftell(file), static_cast<long>(row.document.size()));
            fclose(file);
        }
        EXPECT_EQ(xmltest::recorder().items, row.items);
        // Elements left open would give XML_END_TRUNCATED instead. A processing instruction
        // arrives as XML_START but has no end tag, and the rows holding one still expect
        // XML_END_INPUT, so it must not count as an open element.
        EXPECT_EQ(record->ending, XML_END_INPUT);
    }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Constructs, StandardReading, ::testing::ValuesIn(kCases),
                         xmltest::rowName<StandardCase>);

// A stop during a CDATA chunk ends the stream right after that chunk, where
// the byte that completed it was read.
TEST(StandardReadingStop, AfterTheChunkInWhichItCame) {
    xmltest::resetRecorder();
    const std::string document = "<r><![CDATA[abcdefgh]]></r>";
    // Three characters a chunk, so the section would come as "abc", "def" and "gh" if nothing
    // stopped it.
    xmltest::Record record(4);
    ASSERT_NE(record.get(), nullptr);
    record->options = XMLMIN_STANDARD;
    xmltest::recorder().onItem = [](XMLmin *r) {
        // The test is for equality with both bits, so the start tag "r" passes without a stop and
        // the first chunk asks for it.
        if (r->kind == (XML_TEXT | XML_CDATA)) XML_stop(r);
    };
    // 3 bytes of "<r>", 9 of the section's opening and 3 of content make 15. The "d" that follows
    // must stay unread.
    EXPECT_EQ(XML_streamBuffer(record.get(), document.data(), document.size()),
              std::string("<r><![CDATA[abc").size());
    const std::vector<Item> items = {{XML_START, "r", "r"}, {kCdata, "r", "abc"}};
    // Neither a further chunk nor the end tag may be delivered after the stop.
    EXPECT_EQ(xmltest::recorder().items, items);
    EXPECT_EQ(record->ending, XML_END_STOPPED);
}

// The locator under standard reading: any XML white space separates a name,
// and only names outside quoted values count.
struct LocatorCase {
    const char *name;
    // The tag's text as the buffer holds it, without "<" and ">".
    const char *tag;
    const char *attribute;
    const char *value; // null: not found
};

void PrintTo(const LocatorCase &row, std::ostream *out) { *out << row.name; }

// Several rows hold a decoy that a plain search for the name would take: " type='wrong'" inside a
// quoted value, "nametag" before "name", or the tag's own name. In name_in_value_after_tab the
// decoy even follows a tab, so only keeping track of the quotes leads to "y".
const LocatorCase kLocatorCases[] = {
    {"after_space", "r a='1'", "a", "1"},
    {"after_tab", "r\ta='1'", "a", "1"},
    {"after_line_feed", "r\na='1'", "a", "1"},
    {"after_carriage_return", "r\ra='1'", "a", "1"},
    {"white_space_around_equals", "r a \t=\n '1'", "a", "1"},
    {"name_in_other_value", "r note=\"the type='wrong' one\" type='right'", "type", "right"},
    {"name_only_in_value", "r note=\" type='wrong'\"", "type", nullptr},
    {"name_in_value_after_tab", "r note='\ttype=\"x\"'\ttype=\"y\"", "type", "y"},
    {"tag_name_is_no_attribute", "name a='1'", "name", nullptr},
    {"longer_name_first", "r nametag='1' name='2'", "name", "2"},
    {"prefix_of_name", "r name='1'", "nam", nullptr},
    {"equals_in_value", "r a='b=c' b='2'", "b", "2"},
    {"double_quotes", "r a=\"it's\"", "a", "it's"},
    {"empty_value", "r a=''", "a", ""},
    {"absent", "r a='1'", "b", nullptr},
};

// HeldTagTest is already a fixture, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second test base.
class StandardLocator : public xmltest::HeldTagTest,
                        public ::testing::WithParamInterface<LocatorCase> {};

TEST_P(StandardLocator, FindsNamesOutsideValues) {
    const LocatorCase &row = GetParam();
    // The optional keeps an absent attribute apart from an empty value: "r a=''" must give an
    // engaged "" and not nothing.
    const std::optional<std::string> model = fuzz::modelAttribute(row.tag, row.attribute, true);
    EXPECT_EQ(model.has_value(), row.value != nullptr) << "the model";
    // Both sides are checked first, because a mismatch reported above does not end the test and
    // would leave an empty optional or a null pointer to read here.
    if (model && row.value != nullptr) EXPECT_EQ(*model, row.value) << "the model";

    record->options = XMLMIN_STANDARD;
    hold(row.tag);
    // A filled buffer shows whether a failed lookup writes to it; not even a terminator may be
    // stored.
    char value[64] = "unchanged";
    const int32_t length = XML_getString(record, row.attribute, value);
    if (row.value == nullptr) {
        EXPECT_EQ(XML_attribute(record, row.attribute), 0);
        EXPECT_STREQ(value, "unchanged");
    } else {
        EXPECT_NE(XML_attribute(record, row.attribute), 0);
        // Building the string from the returned length checks length and bytes together. For the
        // empty value the length must be 0.
        EXPECT_EQ(std::string(value, static_cast<size_t>(length)), row.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, StandardLocator, ::testing::ValuesIn(kLocatorCases),
                         xmltest::rowName<LocatorCase>);

} // namespace
