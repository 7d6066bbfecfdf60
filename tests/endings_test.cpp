// How a document ended and how many elements are open: record->ending and
// record->level through every driver (XML_stream, XML_streamBuffer, XML_get
// after the caller's "<", and a stream of either kind nested in another
// document's callback), for each way a document can end under both rule
// sets. The table gives the ending each row must have; the items, the levels
// the callbacks see and where the input stands are the byte-at-a-time
// model's, which must agree with the table as well.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model.h"
#include "test_support.h"

namespace {

using xmltest::Item;

constexpr size_t kNever = SIZE_MAX;
constexpr int32_t kNoSteps = -1; // the document does not begin with "<"

struct EndingCase {
    const char *name;
    std::string document;
    bool standard;
    int32_t bufSize;
    size_t stopAfter; // XML_stop in the callback of this item and every later one; 0: never
    size_t failAt;    // every read from this byte on fails; kNever: none
    int32_t ending;   // of XML_stream and XML_streamBuffer
    int32_t steps;    // of XML_get, which cannot know where the document began and ignores stops
};

void PrintTo(const EndingCase &row, std::ostream *out) { *out << row.name; }

const std::string kWhole = "<r><a x='1'>t</a><b/></r>\n";
const std::string kWholeStandard = "<?xml version='1.0'?>\r\n<r a='1'>\r\n<![CDATA[x]]></r>";

const EndingCase kCases[] = {
    {"whole", kWhole, false, 64, 0, kNever, XML_END_INPUT, XML_END_INPUT},
    {"whole_standard", kWholeStandard, true, 64, 0, kNever, XML_END_INPUT, XML_END_INPUT},
    {"extra_end_tags", "<r/></x></y>", false, 64, 0, kNever, XML_END_INPUT, XML_END_INPUT},
    {"cut_in_tag", "<r><a x='1'", false, 64, 0, kNever, XML_END_TRUNCATED, XML_END_TRUNCATED},
    {"cut_in_tag_standard", "<r><a\tx='1'", true, 64, 0, kNever, XML_END_TRUNCATED,
     XML_END_TRUNCATED},
    {"cut_in_comment", "<r><!-- no end -", false, 64, 0, kNever, XML_END_TRUNCATED,
     XML_END_TRUNCATED},
    {"cut_in_cdata", "<r><![CDATA[ a > b", false, 64, 0, kNever, XML_END_TRUNCATED,
     XML_END_TRUNCATED},
    // The chunks that filled the buffer are out; the rest is not.
    {"cut_in_cdata_standard", "<r><![CDATA[0123456789abcdefghij", true, 8, 0, kNever,
     XML_END_TRUNCATED, XML_END_TRUNCATED},
    {"cut_in_quoted_value", "<r a='x>y", false, 64, 0, kNever, XML_END_TRUNCATED,
     XML_END_TRUNCATED},
    {"cut_in_declaration", "<!DOCTYPE r [ <!ENTITY e 'x'>", false, 64, 0, kNever, XML_END_TRUNCATED,
     XML_END_TRUNCATED},
    {"cut_in_instruction_standard", "<r><?pi 'x' ?", true, 64, 0, kNever, XML_END_TRUNCATED,
     XML_END_TRUNCATED},
    {"elements_open", "<r><a>text</a>", false, 64, 0, kNever, XML_END_TRUNCATED, XML_END_TRUNCATED},
    {"elements_open_standard", "<r>\n<a/>\n", true, 64, 0, kNever, XML_END_TRUNCATED,
     XML_END_TRUNCATED},
    {"stray_gt", "<r>a > b</r>", false, 64, 0, kNever, XML_END_STRAY_GT, XML_END_STRAY_GT},
    {"gt_in_text_standard", "<r>a > b</r>", true, 64, 0, kNever, XML_END_INPUT, XML_END_INPUT},
    {"empty", "", false, 64, 0, kNever, XML_END_NO_DOCUMENT, kNoSteps},
    {"empty_standard", "", true, 64, 0, kNever, XML_END_NO_DOCUMENT, kNoSteps},
    {"not_markup", "hello <r/>", false, 64, 0, kNever, XML_END_NO_DOCUMENT, kNoSteps},
    {"only_prolog", "<?xml version='1.0'?>\n<!-- c -->\n", false, 64, 0, kNever,
     XML_END_NO_DOCUMENT, XML_END_INPUT},
    {"only_prolog_standard", "<?xml version='1.0'?>\r\n<?pi x?><!DOCTYPE r>", true, 64, 0, kNever,
     XML_END_NO_DOCUMENT, XML_END_INPUT},
    // An end tag closes no element that began.
    {"end_tag_only", "</r>", false, 64, 0, kNever, XML_END_NO_DOCUMENT, XML_END_INPUT},
    {"bom_default", "\xEF\xBB\xBF<r/>", false, 64, 0, kNever, XML_END_NO_DOCUMENT, kNoSteps},
    {"bom_standard", "\xEF\xBB\xBF\r\n\t <r/>", true, 64, 0, kNever, XML_END_INPUT, kNoSteps},
    {"white_space_first", "\n <r/>", false, 64, 0, kNever, XML_END_NO_DOCUMENT, kNoSteps},
    {"white_space_first_standard", "\n <r/>", true, 64, 0, kNever, XML_END_INPUT, kNoSteps},
    {"broken_bom_standard", "\xEF\xBB<r/>", true, 64, 0, kNever, XML_END_NO_DOCUMENT, kNoSteps},
    {"bom_only_standard", "\xEF\xBB\xBF  ", true, 64, 0, kNever, XML_END_NO_DOCUMENT, kNoSteps},
    {"read_error_at_start", kWhole, false, 64, 0, 0, XML_END_READ_ERROR, kNoSteps},
    {"read_error_midway", kWhole, false, 64, 0, 5, XML_END_READ_ERROR, XML_END_READ_ERROR},
    // The read that would have shown the end of input fails instead.
    {"read_error_at_end", kWhole, false, 64, 0, kWhole.size(), XML_END_READ_ERROR,
     XML_END_READ_ERROR},
    {"read_error_standard", kWholeStandard, true, 64, 0, 30, XML_END_READ_ERROR,
     XML_END_READ_ERROR},
    {"overflow", "<r><abcdefghij/></r>", false, 8, 0, kNever, XML_END_OVERFLOW, XML_END_OVERFLOW},
    {"overflow_standard", "<r><?pi '0123456789?></r>", true, 8, 0, kNever, XML_END_OVERFLOW,
     XML_END_OVERFLOW},
    {"stop", "<r><a/><b/></r>", false, 64, 2, kNever, XML_END_STOPPED, XML_END_INPUT},
    {"stop_at_last_item", "<r><a/><b/></r>", false, 64, 4, kNever, XML_END_STOPPED, XML_END_INPUT},
    {"stop_in_cdata_standard", "<r><![CDATA[abcdefgh]]></r>", true, 4, 2, kNever, XML_END_STOPPED,
     XML_END_INPUT},
};

enum class Path { Stream, Buffer, Steps, NestedFile, NestedBuffer };
const char *const kPathNames[] = {"stream", "buffer", "steps", "nested_file", "nested_buffer"};

int overflows = 0;
int32_t countOverflow(XMLmin * /*record*/) {
    ++overflows;
    return 0;
}

// The input of a row: a stream that fails where the row says, or plain bytes.
FILE *openInput(const EndingCase &row) {
    return row.failAt == kNever ? xmltest::openBytes(row.document)
                                : xmltest::openFailing(row.document, row.failAt);
}

fuzz::ModelResult model(const EndingCase &row, bool stepped, bool memory) {
    fuzz::ModelRules rules;
    rules.standard = row.standard;
    rules.stepped = stepped;
    rules.stopAfter = row.stopAfter;
    rules.readError = !memory && row.failAt != kNever;
    const size_t offset = stepped ? 1 : 0;
    size_t readable = row.document.size();
    if (!memory && row.failAt < readable) readable = row.failAt;
    const auto *bytes = reinterpret_cast<const uint8_t *>(row.document.data());
    return fuzz::modelRead(bytes + offset, readable - offset, row.bufSize, rules);
}

// The nested paths: an outer document whose callback streams the row's
// document at "<n/>", clears the stop the row may ask for, and looks at the
// record once more at "<t/>". Its tags fit the smallest buffer of a row.
const std::string kOuter = "<o><n/><t/></o>";
struct Nesting {
    const EndingCase *row = nullptr;
    bool buffer = false;
    bool inside = false;
    FILE *input = nullptr;
    size_t consumed = 0;
    int32_t endingAfter = -1, levelAfter = -1, endingAtNext = -1, levelAtNext = -1;
};
Nesting nesting;

int32_t nestingItem(XMLmin *record) {
    if (nesting.inside) {
        EXPECT_EQ(record->ending, XML_END_NONE);
        xmltest::recordItem(record);
        const size_t count = xmltest::recorder().items.size();
        if (nesting.row->stopAfter != 0 && count >= nesting.row->stopAfter) XML_stop(record);
        return 0;
    }
    if (XML_isTag(record, "n") != 0) {
        EXPECT_EQ(record->level, 1);
        nesting.inside = true;
        if (nesting.buffer) {
            nesting.consumed = XML_streamBuffer(record, nesting.row->document.data(),
                                                nesting.row->document.size());
        } else {
            XML_stream(record, nesting.input);
        }
        nesting.inside = false;
        nesting.endingAfter = record->ending;
        nesting.levelAfter = record->level;
        record->stop = 0;
    } else if (XML_isTag(record, "t") != 0) {
        nesting.endingAtNext = record->ending;
        nesting.levelAtNext = record->level;
    }
    return 0;
}

class Endings : public ::testing::TestWithParam<std::tuple<EndingCase, Path>> {
  protected:
    void SetUp() override {
        xmltest::resetRecorder();
        overflows = 0;
    }
};

TEST_P(Endings, EndingLevelItemsAndPosition) {
    const EndingCase &row = std::get<0>(GetParam());
    const Path path = std::get<1>(GetParam());
    const bool memory = path == Path::Buffer || path == Path::NestedBuffer;
    const bool stepped = path == Path::Steps;
    if (memory && row.failAt != kNever) GTEST_SKIP() << "memory has no read errors";
    if (stepped && row.steps == kNoSteps)
        GTEST_SKIP() << "XML_get needs a document that begins "
                        "with the \"<\" its caller reads";
    if (row.failAt != kNever && !xmltest::haveServedStreams())
        GTEST_SKIP() << xmltest::kNoServedStreams;

    const fuzz::ModelResult expected = model(row, stepped, memory);
    // The model follows the table.
    ASSERT_EQ(expected.ending, stepped ? row.steps : row.ending);

    xmltest::Record record(row.bufSize);
    ASSERT_NE(record.get(), nullptr);
    record->options = row.standard ? XMLMIN_STANDARD : 0;
    record->overflow = countOverflow;
    FILE *input = memory ? nullptr : openInput(row);
    if (!memory) ASSERT_NE(input, nullptr);

    if (path == Path::NestedFile || path == Path::NestedBuffer) {
        nesting = Nesting{};
        nesting.row = &row;
        nesting.buffer = memory;
        nesting.input = input;
        record->callback = nestingItem;
        FILE *outer = xmltest::openBytes(kOuter);
        ASSERT_NE(outer, nullptr);
        XML_stream(record.get(), outer);
        fclose(outer);
        // The nested document's ending stays visible until the outer one
        // ends; the outer level is put back at once.
        EXPECT_EQ(nesting.endingAfter, row.ending);
        EXPECT_EQ(nesting.endingAtNext, row.ending);
        EXPECT_EQ(nesting.levelAfter, 1);
        EXPECT_EQ(nesting.levelAtNext, 1);
        EXPECT_EQ(record->ending, XML_END_INPUT);
        if (memory) EXPECT_EQ(nesting.consumed, expected.consumed);
    } else {
        record->callback = xmltest::recordItem;
        xmltest::recorder().onItem = [&row, stepped](XMLmin *r) {
            if (!stepped) EXPECT_EQ(r->ending, XML_END_NONE);
            if (row.stopAfter != 0 && xmltest::recorder().items.size() >= row.stopAfter)
                XML_stop(r);
        };
        if (path == Path::Stream) {
            XML_stream(record.get(), input);
        } else if (path == Path::Buffer) {
            EXPECT_EQ(XML_streamBuffer(record.get(), row.document.data(), row.document.size()),
                      expected.consumed);
        } else {
            ASSERT_EQ(getc(input), '<');
            record->file = input;
            for (size_t steps = 0; XML_get(record.get()) == 1; ++steps)
                ASSERT_LE(steps, row.document.size());
            record->file = nullptr;
        }
        EXPECT_EQ(record->ending, stepped ? row.steps : row.ending);
        // XML_get leaves the document's level; the streams put back the
        // caller's.
        EXPECT_EQ(record->level, stepped ? expected.level : 0);
        if (input != nullptr && row.failAt == kNever)
            EXPECT_EQ(ftell(input), static_cast<long>(expected.consumed + (stepped ? 1 : 0)));
    }
    EXPECT_EQ(xmltest::recorder().items, xmltest::itemsOf(expected.items));
    EXPECT_EQ(xmltest::recorder().levels, xmltest::levelsOf(expected.items));
    EXPECT_EQ(overflows, expected.overflow ? 1 : 0);
    if (input != nullptr) fclose(input);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Endings,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Path::Stream, Path::Buffer,
                                                              Path::Steps, Path::NestedFile,
                                                              Path::NestedBuffer)),
                         [](const ::testing::TestParamInfo<std::tuple<EndingCase, Path>> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    kPathNames[static_cast<int>(std::get<1>(info.param))];
                         });

// A stream that cannot start changes neither field: a null stream, and a
// full stack for both kinds of input.
TEST(EndingsUntouched, NullStreamAndFullStackLeaveEndingAndLevel) {
    xmltest::Record record(64, 1);
    ASSERT_NE(record.get(), nullptr);
    record->ending = XML_END_STOPPED;
    record->level = 3;
    XML_stream(record.get(), nullptr);
    EXPECT_EQ(record->ending, XML_END_STOPPED);
    EXPECT_EQ(record->level, 3);

    int entry = 0;
    XML_push(record.get(), &entry);
    FILE *file = xmltest::openBytes(kWhole);
    ASSERT_NE(file, nullptr);
    XML_stream(record.get(), file);
    EXPECT_EQ(ftell(file), 0);
    fclose(file);
    EXPECT_EQ(XML_streamBuffer(record.get(), kWhole.data(), kWhole.size()), 0u);
    EXPECT_EQ(record->ending, XML_END_STOPPED);
    EXPECT_EQ(record->level, 3);
}

// The level counts before the callback and never goes below 0; empty tags
// and processing instructions leave it.
TEST(EndingsLevel, StartTagCountsDuringItsCallback) {
    xmltest::resetRecorder();
    const std::string document = "<?xml version='1.0'?><r><a><?pi?><e/></a></a></r></r><s>t</s>";
    xmltest::Record record(64);
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(XML_streamBuffer(record.get(), document.data(), document.size()), document.size());
    const std::vector<int32_t> levels = {0, 1, 2, 2, 2, 1, 0, 0, 0, 1, 1, 0};
    EXPECT_EQ(xmltest::recorder().levels, levels);
    EXPECT_EQ(record->ending, XML_END_INPUT);
}

} // namespace
