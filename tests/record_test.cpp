// The reader record: creation limits, the version, the bounded nesting stack,
// tag-name matching and what nul_XMLmin closes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "test_support.h"

namespace {

using xmltest::rowName;

// ---- new_XMLmin ----

struct CapacityCase {
    const char *name;
    // Accepted from 2 to 32768, both ends included: 1 is refused because the terminator would
    // leave no room for a character.
    int32_t bufSize;
    int32_t stackSize;
    // False means new_XMLmin must return null rather than a record with adjusted sizes.
    bool created;
};

// Rows print as their names.
using xmltest::operator<<;

// Each refused row breaks a single limit and keeps the other argument valid, so a failing row
// points at one check. The two edge rows for bufSize also use a stack of 1, the smallest size
// accepted.
const CapacityCase kCapacityCases[] = {
    {"buf_2_is_smallest", 2, 1, true},
    {"buf_32768_is_largest", 32768, 1, true},
    {"buf_1_has_no_room_beside_terminator", 1, 8, false},
    {"buf_0", 0, 8, false},
    {"buf_negative", -1, 8, false},
    {"buf_32769_beyond_span_positions", 32769, 8, false},
    {"buf_int_min", INT32_MIN, 8, false},
    {"stack_0", 64, 0, false},
    {"stack_negative", 64, -5, false},
    {"program_sizes", 8192, 1024, true},
};

class RecordCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(RecordCapacity, CreatesOnlyWithinLimits) {
    const CapacityCase &row = GetParam();
    XMLmin *record = new_XMLmin(row.bufSize, row.stackSize);
    if (!row.created) {
        EXPECT_EQ(record, nullptr);
        nul_XMLmin(record); // a null record is ignored
        return;
    }
    // ASSERT rather than EXPECT, since the lines below dereference the record.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->file, nullptr);
    EXPECT_EQ(record->bufSize, row.bufSize);
    EXPECT_EQ(record->kind, 0);
    // A fresh record already has a callback, so it can be used before the caller sets one; called
    // directly further down, that default returns 0.
    EXPECT_EQ(record->callback, &XML_processTag);
    EXPECT_EQ(record->depth, 0);
    EXPECT_EQ(record->stackSize, row.stackSize);
    EXPECT_STREQ(record->tag, "");
    EXPECT_EQ(record->user, nullptr);
    EXPECT_EQ(record->overflow, nullptr);
    EXPECT_EQ(record->stop, 0);
    ASSERT_NE(record->buf, nullptr);
    ASSERT_NE(record->stack, nullptr);
    // Every byte of buf and every stack entry is ours to use.
    std::memset(record->buf, 'x', static_cast<size_t>(row.bufSize));
    // The last valid index: with stackSize 1 this is stack[0]. The record's own address merely
    // serves as a handy non-null pointer, and depth stays 0 because XML_push is bypassed.
    record->stack[row.stackSize - 1] = record;
    EXPECT_EQ(XML_processTag(record), 0);
    EXPECT_EQ(nul_XMLmin(record), 0);
}

INSTANTIATE_TEST_SUITE_P(Record, RecordCapacity, ::testing::ValuesIn(kCapacityCases),
                         rowName<CapacityCase>);

// ---- version ----

// The header's macros, the library's string and the build's project version
// are one and the same.
TEST(RecordVersion, HeaderLibraryAndProjectAgree) {
    const std::string fromMacros = std::to_string(XMLMIN_VERSION_MAJOR) + "." +
                                   std::to_string(XMLMIN_VERSION_MINOR) + "." +
                                   std::to_string(XMLMIN_VERSION_PATCH);
    EXPECT_EQ(fromMacros, XMLMIN_PROJECT_VERSION);
    EXPECT_STREQ(XML_version(), XMLMIN_PROJECT_VERSION);
}

TEST(RecordStop, SetsStopToOne) {
    xmltest::Record record(16);
    ASSERT_NE(record.get(), nullptr);
    // Starting from 7 tells a plain assignment from other updates: adding 1 would give 8, and
    // setting the lowest bit would leave 7.
    record->stop = 7;
    XML_stop(record.get());
    EXPECT_EQ(record->stop, 1);
}

// ---- nesting stack ----

TEST(NestingStack, LastInFirstOutAndBounded) {
    // Room for two entries, so the third push below meets the limit.
    XMLmin *record = new_XMLmin(16, 2);
    ASSERT_NE(record, nullptr);
    // Only the addresses matter, as three distinct entries; the values are never read.
    int a = 0, b = 0, c = 0;
    XML_push(record, &a);
    XML_push(record, &b);
    EXPECT_EQ(record->depth, 2);
    XML_push(record, &c); // full: stored nowhere
    EXPECT_EQ(record->depth, 2);
    // The refused push must not have overwritten an entry either; unchanged depth alone would not
    // show that.
    EXPECT_EQ(record->stack[0], &a);
    EXPECT_EQ(record->stack[1], &b);
    EXPECT_EQ(XML_pop(record), &b);
    EXPECT_EQ(XML_pop(record), &a);
    EXPECT_EQ(record->depth, 0);
    // Popping an empty stack gives null and keeps depth at 0. Were depth to drop to -1, the next
    // push would no longer land in the first slot.
    EXPECT_EQ(XML_pop(record), nullptr);
    EXPECT_EQ(record->depth, 0);
    XML_push(record, &c); // an underflow leaves the stack usable
    EXPECT_EQ(record->depth, 1);
    EXPECT_EQ(XML_pop(record), &c);
    nul_XMLmin(record);
}

TEST(NestingStack, NullEntriesAreEntries) {
    XMLmin *record = new_XMLmin(16, 1);
    ASSERT_NE(record, nullptr);
    XML_push(record, nullptr);
    EXPECT_EQ(record->depth, 1);
    // The same null that an empty stack gives, so a caller who pushes null entries can tell the
    // two apart only by depth.
    EXPECT_EQ(XML_pop(record), nullptr);
    EXPECT_EQ(record->depth, 0);
    nul_XMLmin(record);
}

// ---- XML_isTag ----

struct MatchCase {
    const char *name;
    const char *tag; // the record's tag
    int32_t kind;    // the record's kind
    const char *pattern;
    // The record's kind on a match, otherwise 0.
    int32_t result;
};

const MatchCase kMatchCases[] = {
    {"start_tag_gives_1", "user", XML_START, "user", 1},
    {"end_tag_gives_2", "user", XML_END, "user", 2},
    {"empty_element_gives_3", "user", XML_EMPTY, "user", 3},
    {"during_text_gives_4", "user", XML_TEXT, "user", 4},
    {"kind_0_gives_0", "user", 0, "user", 0},
    {"case_matters", "user", XML_START, "User", 0},
    {"longer_name_fails", "users", XML_START, "user", 0},
    {"shorter_name_fails", "use", XML_START, "user", 0},
    {"question_mark_any_char", "user", XML_START, "u?e?", 1},
    {"question_marks_same_length", "abcd", XML_EMPTY, "????", 3},
    {"question_marks_longer_name", "abcde", XML_START, "????", 0},
    {"question_mark_not_name_end", "abc", XML_START, "????", 0},
    {"question_mark_matches_high_byte", "\xE9t\xE9", XML_START, "?t?", 1},
    {"high_bytes_exact", "\xE9t\xE9", XML_START, "\xE9t\xE9", 1},
    {"high_byte_differs", "\xE9t\xE9", XML_START, "\xE8t\xE9", 0},
    {"pi_name_literal", "?xml", XML_START, "?xml", 1},
    {"pi_pattern_matches_any_first", "axml", XML_START, "?xml", 1},
    {"empty_pattern_empty_end_tag", "", XML_END, "", 2},
    {"empty_pattern_nonempty_name", "a", XML_START, "", 0},
    {"nonempty_pattern_empty_name", "", XML_END, "?", 0},
};

class TagMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(TagMatch, ComparesNameWithPattern) {
    const MatchCase &row = GetParam();
    xmltest::Record record(16);
    ASSERT_NE(record.get(), nullptr);
    // Tag and kind are set by hand, so matching is tested without running the scanner.
    std::strcpy(record->tag, row.tag);
    record->kind = row.kind;
    EXPECT_EQ(XML_isTag(record.get(), row.pattern), row.result);
}

INSTANTIATE_TEST_SUITE_P(Record, TagMatch, ::testing::ValuesIn(kMatchCases), rowName<MatchCase>);

TEST(TagMatch, FullLengthName) {
    xmltest::Record record(16);
    ASSERT_NE(record.get(), nullptr);
    // 63 characters and the terminator take 64 bytes of tag.
    std::string name(63, 'n');
    std::strcpy(record->tag, name.c_str());
    record->kind = XML_START;
    EXPECT_EQ(XML_isTag(record.get(), name.c_str()), XML_START);
    // The pattern's 64th character meets the name's terminator, so the match fails even though the
    // first 63 agree.
    EXPECT_EQ(XML_isTag(record.get(), (name + "n").c_str()), 0);
    EXPECT_EQ(XML_isTag(record.get(), std::string(63, '?').c_str()), XML_START);
}

// ---- nul_XMLmin and stream ownership ----

// A stream that counts how often it is closed.
struct CountedStream {
    std::string bytes;
    // Offset of the next byte to serve. It never exceeds bytes.size(), which keeps the unsigned
    // subtraction in countedRead from wrapping.
    size_t at = 0;
    // A count instead of a flag, so that a double close shows up as 2.
    int closes = 0;
};

// Serves at most what is left: for "<a/>", a request of 4 bytes or more gets 4, and the next one
// gets 0.
long countedRead(void *cookie, char *out, size_t size) {
    auto *s = static_cast<CountedStream *>(cookie);
    size_t n = std::min(size, s->bytes.size() - s->at);
    std::memcpy(out, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<long>(n);
}

int countedClose(void *cookie) {
    ++static_cast<CountedStream *>(cookie)->closes;
    return 0;
}

// The FILE keeps a pointer to the caller's CountedStream, which must therefore outlive it.
FILE *openCounted(CountedStream &stream) {
    return xmltest::openServed(&stream, {countedRead, countedClose});
}

class RecordOwnership : public ::testing::Test {
  protected:
    // Skipping in SetUp keeps the test body from running where such streams cannot be opened.
    void SetUp() override {
        if (!xmltest::haveServedStreams()) GTEST_SKIP() << xmltest::kNoServedStreams;
    }
};

TEST_F(RecordOwnership, DestroyClosesTheRecordsFile) {
    CountedStream stream{"<a/>"};
    XMLmin *record = new_XMLmin(16, 4);
    ASSERT_NE(record, nullptr);
    // Storing the file in the record hands it over: nul_XMLmin closes it, so this test must not
    // call fclose itself.
    record->file = openCounted(stream);
    ASSERT_NE(record->file, nullptr);
    nul_XMLmin(record);
    EXPECT_EQ(stream.closes, 1);
}

TEST_F(RecordOwnership, DestroyWithoutFileClosesNothing) {
    CountedStream stream{"<a/>"};
    FILE *file = openCounted(stream);
    ASSERT_NE(file, nullptr);
    XMLmin *record = new_XMLmin(16, 4);
    ASSERT_NE(record, nullptr);
    nul_XMLmin(record);
    EXPECT_EQ(stream.closes, 0);
    fclose(file);
    // Shows that the counter works, which gives the 0 above its meaning.
    EXPECT_EQ(stream.closes, 1);
}

TEST_F(RecordOwnership, StreamedFileStaysTheCallers) {
    CountedStream stream{"<a>x</a>"};
    FILE *file = openCounted(stream);
    ASSERT_NE(file, nullptr);
    XMLmin *record = new_XMLmin(16, 4);
    ASSERT_NE(record, nullptr);
    XML_stream(record, file);
    // XML_stream leaves no reference to the file in the record, so nul_XMLmin has nothing to close
    // and the caller's fclose is the first and only close.
    EXPECT_EQ(record->file, nullptr);
    EXPECT_EQ(stream.closes, 0);
    nul_XMLmin(record);
    EXPECT_EQ(stream.closes, 0);
    fclose(file);
    EXPECT_EQ(stream.closes, 1);
}

} // namespace
