// A read error is the end of input to the reader: whatever byte the error
// strikes at, the items completed before it are delivered, nothing after it,
// and the drivers return with the stream's error flag set for the caller.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using xmltest::Driver;
using xmltest::Item;

// Reads the document, then fails every read from byte `failAt` on. Reads
// hand out at most `chunk` bytes, so the failure meets the reader both at a
// refill and in the middle of what it was scanning.
struct FailingSource {
    const std::string *document;
    size_t failAt;
    size_t chunk;
    size_t pos = 0;
    bool failed = false;
};

long readFailing(void *cookie, char *out, size_t want) {
    auto *s = static_cast<FailingSource *>(cookie);
    if (s->pos >= s->failAt) {
        s->failed = true;
        errno = EIO;
        return -1;
    }
    size_t n = std::min({want, s->chunk, s->failAt - s->pos, s->document->size() - s->pos});
    memcpy(out, s->document->data() + s->pos, n);
    s->pos += n;
    return static_cast<long>(n);
}

FailingSource *active;
int32_t recordUnlessFailed(XMLmin *record) {
    EXPECT_FALSE(active->failed) << "item delivered after the read error";
    return xmltest::recordItem(record);
}

// Ends only at the end of input (no ">" in a text), so every offset up to the
// end is read.
const std::string kDocument =
    "<?xml version='1.0'?>\r\n<!DOCTYPE r [<!ENTITY e 'a>b'>]>\n"
    "<r a='1' b=\"x > y\"><!-- note --><![CDATA[ c > d ]]>\r\n"
    "  <user name='Ann'>a text that runs on for longer than the smallest buffer of the "
    "test holds</user><e/>\n"
    "</r>\n";

struct ReadErrorCase {
    const char *name;
    Driver driver;
    int32_t bufSize;
    size_t chunk;
};

// Rows print as their names.
using xmltest::operator<<;

const ReadErrorCase kCases[] = {
    {"stream", Driver::Stream, 8192, 4096},
    {"stream_small_buffer_short_reads", Driver::Stream, 64, 7},
    {"steps", Driver::Steps, 8192, 4096},
    {"steps_small_buffer_byte_reads", Driver::Steps, 64, 1},
};

class ReadError : public xmltest::RecorderTestWithParam<ReadErrorCase> {};

TEST_P(ReadError, ItemsBeforeFailureOnlyAtEveryOffset) {
    if (!xmltest::haveServedStreams()) GTEST_SKIP() << xmltest::kNoServedStreams;
    const ReadErrorCase &row = GetParam();
    for (size_t failAt = 0; failAt <= kDocument.size(); ++failAt) {
        SCOPED_TRACE("read fails at byte " + std::to_string(failAt));
        const std::vector<Item> expected =
            xmltest::streamDocument(kDocument.substr(0, failAt), row.bufSize, row.driver);

        FailingSource source{&kDocument, failAt, row.chunk};
        FILE *file = xmltest::openServed(&source, {readFailing, nullptr});
        ASSERT_NE(file, nullptr);
        xmltest::Record record(row.bufSize);
        record->callback = recordUnlessFailed;
        active = &source;
        xmltest::resetRecorder();
        xmltest::runDriver(record.get(), file, row.driver, kDocument.size());
        if (row.driver == Driver::Stream) {
            EXPECT_EQ(record->file, nullptr);
            EXPECT_EQ(record->depth, 0);
        }
        EXPECT_EQ(xmltest::recorder().items, expected);
        EXPECT_TRUE(source.failed);
        EXPECT_NE(ferror(file), 0);
        fclose(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ReadError, ::testing::ValuesIn(kCases),
                         xmltest::rowName<ReadErrorCase>);

} // namespace
