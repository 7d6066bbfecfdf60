// The streams that run one inside another on a thread: a stream nested in
// a step of XML_get gives the stepped document its level back; streams from
// memory nest as deep as the thread lists them and a further one reads
// nothing; a record that a longjmp left in a stream from memory neither
// confuses other records nor, once repaired, itself.
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// During a step of XML_get, a callback streams a document from memory that
// leaves elements open: the stepped document keeps counting from its own
// level, and sees the nested ending until its next step.
TEST(StreamFrames, StreamInAStepOfGetKeepsTheSteppedLevel) {
    xmltest::resetRecorder();
    xmltest::Record record(64);
    ASSERT_NE(record.get(), nullptr);
    record->callback = xmltest::recordItem;
    static int32_t endingAfterNested;
    endingAfterNested = -1;
    xmltest::recorder().onItem = [](XMLmin *r) {
        if (XML_isTag(r, "n") != XML_EMPTY) return;
        static const char inner[] = "<i><j>";
        XML_streamBuffer(r, inner, sizeof inner - 1);
        endingAfterNested = r->ending;
    };
    FILE *file = xmltest::openBytes("<a><b><n/></b>");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(getc(file), '<');
    record->file = file;
    std::vector<int32_t> levels, endings;
    while (XML_get(record.get()) == 1) {
        levels.push_back(record->level);
        endings.push_back(record->ending);
    }
    record->file = nullptr;
    fclose(file);
    EXPECT_EQ(endingAfterNested, XML_END_TRUNCATED);
    // a, b, n (with i and j inside it), /b
    EXPECT_EQ(xmltest::recorder().levels, (std::vector<int32_t>{1, 2, 2, 1, 2, 1}));
    EXPECT_EQ(levels, (std::vector<int32_t>{1, 2, 2}));
    EXPECT_EQ(endings, (std::vector<int32_t>{XML_END_NONE, XML_END_NONE, XML_END_NONE}));
    EXPECT_EQ(record->level, 1);
    EXPECT_EQ(record->ending, XML_END_TRUNCATED);
}

// Streams from memory nest through a record's stack up to the thread's
// list of 64; the 65th reads nothing and changes neither field, and the 64
// around it read on as if it had not been asked for.
TEST(StreamFrames, MemoryStreamsNestUpToTheThreadsList) {
    xmltest::Record record(64, 100);
    ASSERT_NE(record.get(), nullptr);
    static int deepest;
    static size_t refused;
    static int32_t endingAtRefusal, levelAtRefusal;
    deepest = 0;
    refused = 1;
    record->callback = [](XMLmin *r) -> int32_t {
        if (XML_isTag(r, "n") != XML_START) return 0;
        static const char inner[] = "<n>x</n>";
        if (r->depth > deepest) deepest = r->depth;
        r->ending = XML_END_STOPPED; // a mark the refused call must leave
        const int32_t level = r->level;
        const size_t consumed = XML_streamBuffer(r, inner, sizeof inner - 1);
        if (consumed == 0) {
            refused = consumed;
            endingAtRefusal = r->ending;
            levelAtRefusal = r->level - level;
        }
        return 0;
    };
    static const char outer[] = "<n>x</n>";
    EXPECT_EQ(XML_streamBuffer(record.get(), outer, sizeof outer - 1), sizeof outer - 1);
    EXPECT_EQ(deepest, 64);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(endingAtRefusal, XML_END_STOPPED);
    EXPECT_EQ(levelAtRefusal, 0);
    EXPECT_EQ(record->ending, XML_END_INPUT);
    EXPECT_EQ(record->depth, 0);
    // The list is empty again: as deep once more.
    deepest = 0;
    EXPECT_EQ(XML_streamBuffer(record.get(), outer, sizeof outer - 1), sizeof outer - 1);
    EXPECT_EQ(deepest, 64);
}

std::jmp_buf escape;

// A longjmp out of a callback of a stream from memory leaves the record's
// frame listed. Once the caller repairs the record, other records and the
// repaired one stream from memory as before; the leftover frame never
// answers for them.
TEST(StreamFrames, FrameLeftByALongjmpAnswersForNoOtherStream) {
    XMLmin *left = new_XMLmin(64, 4);
    ASSERT_NE(left, nullptr);
    left->callback = [](XMLmin *r) -> int32_t {
        if (XML_isTag(r, "b") != 0) std::longjmp(escape, 1);
        return 0;
    };
    static const char document[] = "<a><b/><c/></a>";
    if (setjmp(escape) == 0) XML_streamBuffer(left, document, sizeof document - 1);
    ASSERT_EQ(left->depth, 1);
    ASSERT_EQ(left->file, nullptr);
    XML_pop(left); // the repair: what the left call did not do
    nul_XMLmin(left);

    // The record made next may well take the freed one's place.
    xmltest::Record other(64);
    ASSERT_NE(other.get(), nullptr);
    other->callback = xmltest::recordItem;
    // Outside every stream, with file null, XML_get reads nothing, even where
    // the left frame's record stood.
    xmltest::resetRecorder();
    EXPECT_EQ(XML_get(other.get()), 0);
    EXPECT_TRUE(xmltest::recorder().items.empty());
    EXPECT_EQ(other->ending, XML_END_TRUNCATED);
    auto pull = [](XMLmin *r) {
        // A pull reads on from this record's own input.
        if (XML_isTag(r, "x") == XML_START) XML_get(r);
    };
    static const char next[] = "<x><y/>t</x><z/>";
    xmltest::resetRecorder();
    xmltest::recorder().onItem = pull;
    FILE *file = xmltest::openBytes(next);
    ASSERT_NE(file, nullptr);
    XML_stream(other.get(), file);
    const long streamStands = ftell(file);
    fclose(file);
    const std::vector<xmltest::Item> fromStream = xmltest::recorder().items;
    const int32_t endingOfStream = other->ending;

    xmltest::resetRecorder();
    xmltest::recorder().onItem = pull;
    EXPECT_EQ(XML_streamBuffer(other.get(), next, sizeof next - 1),
              static_cast<size_t>(streamStands));
    EXPECT_EQ(xmltest::recorder().items, fromStream);
    EXPECT_EQ(other->ending, endingOfStream);
    EXPECT_GE(fromStream.size(), 3u);
}

} // namespace
