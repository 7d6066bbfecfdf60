// Debug builds of the reader catch a record that a longjmp or an exception
// left in the middle of XML_stream: file still lent, depth one higher, the
// stream locked. The next stream on that record, or nul_XMLmin about to
// close the caller's stream, ends the process with a message instead of
// reading nothing or closing the stream twice.
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "test_support.h"

namespace {

#ifdef NDEBUG

TEST(LeftCallback, CheckedInDebugBuildsOnly) {
    GTEST_SKIP() << "release builds (NDEBUG) keep no list of stream frames";
}

#else

std::jmp_buf escape;

int32_t jumpOut(XMLmin *record) {
    if (XML_isTag(record, "b") != 0) std::longjmp(escape, 1);
    return 0;
}

int32_t throwOut(XMLmin *record) {
    if (XML_isTag(record, "b") != 0) throw std::runtime_error("out of a C callback");
    return 0;
}

// Streams "<a><b/></a>" with the callback, which leaves at <b/>; returns the
// record as that leaves it, with file the stream it was lent.
XMLmin *leftMidStream(XML_Callback callback, FILE **file) {
    XMLmin *record = new_XMLmin(64, 4);
    *file = xmltest::openBytes("<a><b/></a>");
    record->callback = callback;
    if (setjmp(escape) == 0) {
        try {
            XML_stream(record, *file);
        } catch (const std::runtime_error &) {
        }
    }
    return record;
}

const char *const kMessage = "an exception or longjmp left a callback of XML_stream";

struct LeftRow {
    const char *name;
    XML_Callback callback;
};
void PrintTo(const LeftRow &row, std::ostream *out) { *out << row.name; }

class LeftCallback : public ::testing::TestWithParam<LeftRow> {};

TEST_P(LeftCallback, NextStreamOnTheRecordEndsTheProcess) {
#if !defined(__x86_64__) && !defined(_M_X64)
    if (GetParam().callback == throwOut)
        GTEST_SKIP() << "the reader is built without exceptions, and only x86-64 gives such "
                        "code unwinding tables by default";
#endif
    EXPECT_DEATH(
        {
            FILE *file = nullptr;
            XMLmin *record = leftMidStream(GetParam().callback, &file);
            if (record->depth != 1 || record->file != file) std::abort(); // the state at issue
            FILE *next = xmltest::openBytes("<x/>");
            XML_stream(record, next);
        },
        kMessage);
}

TEST_P(LeftCallback, DestroyingTheRecordWithTheLentStreamEndsTheProcess) {
#if !defined(__x86_64__) && !defined(_M_X64)
    if (GetParam().callback == throwOut)
        GTEST_SKIP() << "the reader is built without exceptions, and only x86-64 gives such "
                        "code unwinding tables by default";
#endif
    EXPECT_DEATH(
        {
            FILE *file = nullptr;
            XMLmin *record = leftMidStream(GetParam().callback, &file);
            nul_XMLmin(record); // would close file, which its owner closes too
        },
        kMessage);
}

INSTANTIATE_TEST_SUITE_P(Rows, LeftCallback,
                         ::testing::Values(LeftRow{"Longjmp", jumpOut},
                                           LeftRow{"Exception", throwOut}),
                         xmltest::rowName<LeftRow>);

// A caller that knows what it did and takes the stream back out of the
// record (as a harness trapping the process's exit does) may destroy it, and
// other records stream on.
TEST(LeftCallbackRepaired, RecordWithoutTheStreamIsDestroyedQuietly) {
    FILE *file = nullptr;
    XMLmin *record = leftMidStream(jumpOut, &file);
    ASSERT_EQ(record->file, file);
    record->file = nullptr;
    funlockfile(file); // what the left XML_stream did not do
    nul_XMLmin(record);
    EXPECT_EQ(fclose(file), 0);

    xmltest::resetRecorder();
    XMLmin *other = new_XMLmin(64, 4);
    other->callback = xmltest::recordItem;
    FILE *next = xmltest::openBytes("<x><y/></x>");
    XML_stream(other, next);
    EXPECT_EQ(xmltest::recorder().items.size(), 3u);
    fclose(next);
    nul_XMLmin(other);
}

// Nested streams and streams on several records, one after another and one
// inside another, are what the list is for: none of them is taken for a
// leftover.
TEST(LeftCallbackRepaired, NestedAndSuccessiveStreamsPass) {
    struct Nest {
        XMLmin *second;
        int depthSeen;
    };
    static Nest nest;
    XMLmin *first = new_XMLmin(64, 4);
    nest.second = new_XMLmin(64, 4);
    first->callback = [](XMLmin *record) -> int32_t {
        if (XML_isTag(record, "inc") == 0) return 0;
        FILE *inner = xmltest::openBytes("<i><j/></i>");
        XML_stream(record, inner); // the same record, nested
        fclose(inner);
        FILE *other = xmltest::openBytes("<o/>");
        XML_stream(nest.second, other); // another record, inside this stream
        fclose(other);
        nest.depthSeen = record->depth;
        return 0;
    };
    for (int round = 0; round < 100; ++round) {
        FILE *outer = xmltest::openBytes("<r><inc/></r>");
        XML_stream(first, outer);
        fclose(outer);
    }
    EXPECT_EQ(nest.depthSeen, 1);
    EXPECT_EQ(first->depth, 0);
    nul_XMLmin(nest.second);
    nul_XMLmin(first);
}

#endif

} // namespace
