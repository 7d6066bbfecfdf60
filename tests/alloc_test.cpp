// Allocation accounting, in a binary of its own because it replaces the C
// library's allocator: every malloc, calloc, realloc and free of the process
// is counted here, and one chosen call can be made to fail.
//
// Parsing must allocate nothing once a record exists: XML_stream,
// XML_streamBuffer, XML_get, both scanners, every getter, every conversion,
// decoding, a stop and a tag that ends in the overflow function. new_XMLmin
// must survive the failure of each of its allocations with a null result and
// nothing kept.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "xmlmin.h"

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);
}

namespace {

// What the allocator saw while counting was on.
struct Counts {
    bool on = false;
    long calls = 0;  // malloc, calloc, realloc and aligned requests
    long frees = 0;  // free of a non-null pointer
    long live = 0;   // blocks handed out minus blocks freed
    long failAt = 0; // the call (1-based) that returns null; 0: none
};
Counts counts;

// Counts one request; false when this request is the one to fail.
bool admit() {
    if (!counts.on) return true;
    ++counts.calls;
    return counts.calls != counts.failAt;
}
void *handedOut(void *p) {
    if (p != nullptr && counts.on) ++counts.live;
    return p;
}

} // namespace

extern "C" {
void *malloc(size_t size) { return admit() ? handedOut(__libc_malloc(size)) : nullptr; }
void *calloc(size_t count, size_t size) {
    return admit() ? handedOut(__libc_calloc(count, size)) : nullptr;
}
void *realloc(void *p, size_t size) {
    if (!admit()) return nullptr;
    void *q = __libc_realloc(p, size);
    if (counts.on && p == nullptr && q != nullptr) ++counts.live;
    if (counts.on && p != nullptr && size == 0) --counts.live;
    return q;
}
void free(void *p) {
    if (p != nullptr && counts.on) {
        ++counts.frees;
        --counts.live;
    }
    __libc_free(p);
}
void *memalign(size_t alignment, size_t size) {
    return admit() ? handedOut(__libc_memalign(alignment, size)) : nullptr;
}
void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void **out, size_t alignment, size_t size) {
    void *p = memalign(alignment, size);
    if (p == nullptr) return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

void startCounting(long failAt = 0) {
    counts = Counts{};
    counts.failAt = failAt;
    counts.on = true;
}
Counts stopCounting() {
    counts.on = false;
    return counts;
}

// A document that takes every scanner path: declaration with an internal
// subset, CDATA section, comments, a processing instruction, line breaks in
// both forms, empty and end tags, attributes of every kind, a text longer
// than the small buffers, and a nested document streamed from a callback.
const char kDocument[] = "<?xml version='1.0'?>\r\n"
                         "<!DOCTYPE d [<!ENTITY e 'x>y'><!-- ] > -->]>\n"
                         "<d a='1,2;3' b=\"-2.5e2\" c='0x1F' e=''>\r\n"
                         "  <!-- a comment -- with dashes --->-->\n"
                         "  <![CDATA[ x > y ]]>\n"
                         "  <n/>\n"
                         "  <user name='Bob'><param name='Age' value='31.6'/></user>\n"
                         "  text that is longer than the smallest buffers in this test\n"
                         "  <x\n\n y='7'/></d>";
const char kNested[] = "<inner v='1.5'>nested text</inner>";

FILE *nested;       // streamed from inside the callback on tag "n"
long delivered;     // items that reached the callback
long attributeHits; // attributes found

// Calls every attribute function and conversion on the current item, with
// buffers on the stack only.
int32_t useEverything(XMLmin *record) {
    ++delivered;
    static const char *const kNames[] = {"a", "b", "c", "e", "name", "value", "y", "v", "x"};
    char dest[8192];
    static char text[32768]; // a copy of buf to decode
    int32_t ints[8];
    float floats[8];
    for (const char *name : kNames) {
        int32_t span = XML_attribute(record, name);
        if (span != 0) ++attributeHits;
        if (XML_getString(record, name, dest) > 0) XML_decode(dest);
        XML_getInt(record, name, -1);
        XML_getDouble(record, name, -1.0);
        XML_getFloat(record, name, -1.0f);
        XML_getArrayLength(record, name);
        XML_getIntArray(record, name, ints, 8);
        XML_getFloatArray(record, name, floats, 8);
    }
    const char *buf = record->buf;
    auto end = static_cast<int16_t>(strlen(buf));
    Numbers_getDigit(buf[0], 16);
    Numbers_atou(buf, 0, end);
    Numbers_atol(buf, 0, end);
    Numbers_atod(buf, 0, end);
    Wrd_next(buf, 0, end);
    XML_getReal(buf, end);
    memcpy(text, buf, static_cast<size_t>(end) + 1);
    XML_decode(text);
    XML_isTag(record, "user");
    XML_isTag(record, "????");
    XML_push(record, record);
    XML_pop(record);
    if (nested != nullptr && XML_isTag(record, "n") != 0) {
        FILE *inner = nested;
        nested = nullptr;
        XML_stream(record, inner);
    }
    return 0;
}

// A memory stream whose buffer is given up front: the C library would
// otherwise allocate one at the first read, inside the counted region.
struct Stream {
    explicit Stream(const char *text) {
        file = fmemopen(const_cast<char *>(text), strlen(text), "r");
        if (file != nullptr) setvbuf(file, buffer, _IOFBF, sizeof buffer);
    }
    ~Stream() {
        if (file != nullptr) fclose(file);
    }
    FILE *file;
    char buffer[512];
};

class Allocation : public ::testing::TestWithParam<int32_t> {};

TEST_P(Allocation, StreamingAndEveryGetterAllocateNothing) {
    XMLmin *record = new_XMLmin(GetParam(), 8);
    ASSERT_NE(record, nullptr);
    record->callback = useEverything;
    Stream outer(kDocument);
    Stream inner(kNested);
    ASSERT_NE(outer.file, nullptr);
    ASSERT_NE(inner.file, nullptr);
    nested = inner.file;
    delivered = 0;
    attributeHits = 0;

    startCounting();
    XML_stream(record, outer.file);
    Counts seen = stopCounting();

    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(seen.frees, 0);
    // The run did reach every item: nine of the document, three nested.
    EXPECT_EQ(nested, nullptr);
    EXPECT_EQ(delivered, 12);
    EXPECT_GE(attributeHits, 8);
    nul_XMLmin(record);
}

TEST_P(Allocation, SteppingAllocatesNothing) {
    XMLmin *record = new_XMLmin(GetParam(), 8);
    ASSERT_NE(record, nullptr);
    record->callback = useEverything;
    Stream outer(kDocument);
    ASSERT_NE(outer.file, nullptr);
    nested = nullptr;
    delivered = 0;
    record->file = outer.file;

    startCounting();
    int first = getc(record->file);
    long steps = 0;
    while (XML_get(record) == 1) ++steps;
    Counts seen = stopCounting();

    EXPECT_EQ(first, '<');
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(seen.frees, 0);
    EXPECT_GE(steps, 9);
    EXPECT_EQ(delivered, 9);
    record->file = nullptr;
    nul_XMLmin(record);
}

// A document in memory, with a stream from memory nested in it, allocates
// nothing either: the running streams from memory are listed in
// thread-local storage, which the first stream of the thread has set up
// before counting starts.
TEST_P(Allocation, MemoryInputAllocatesNothing) {
    XMLmin *record = new_XMLmin(GetParam(), 8);
    ASSERT_NE(record, nullptr);
    record->callback = useEverything;
    XML_streamBuffer(record, "<warm/>", 7);
    Stream inner(kNested);
    ASSERT_NE(inner.file, nullptr);
    nested = inner.file;
    delivered = 0;

    startCounting();
    const size_t consumed = XML_streamBuffer(record, kDocument, strlen(kDocument));
    Counts seen = stopCounting();

    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(seen.frees, 0);
    EXPECT_EQ(consumed, strlen(kDocument));
    EXPECT_EQ(nested, nullptr);
    EXPECT_EQ(delivered, 12);
    nul_XMLmin(record);
}

// A tag too long for buf ends in the overflow function, and a stop ends the
// stream early; neither allocates.
TEST_P(Allocation, StopAndOverflowAllocateNothing) {
    XMLmin *record = new_XMLmin(GetParam(), 8);
    ASSERT_NE(record, nullptr);
    static long overflows;
    overflows = 0;
    record->overflow = [](XMLmin *) -> int32_t {
        ++overflows;
        return 0;
    };
    record->callback = [](XMLmin *r) -> int32_t {
        if (XML_isTag(r, "stop") != 0) XML_stop(r);
        return 0;
    };
    const std::string document = "<d><a/><long v='" + std::string(32768, 'x') + "'/></d>";
    Stream overflowing(document.c_str());
    Stream stopping("<d><stop/><never/></d>");
    ASSERT_NE(overflowing.file, nullptr);
    ASSERT_NE(stopping.file, nullptr);

    startCounting();
    XML_stream(record, overflowing.file);
    XML_stream(record, stopping.file);
    Counts seen = stopCounting();

    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(seen.frees, 0);
    EXPECT_EQ(overflows, 1);
    EXPECT_EQ(record->stop, 1);
    EXPECT_EQ(getc(stopping.file), '<'); // "<never/>" is still unread
    nul_XMLmin(record);
}

// 64 holds every tag of the document and cuts its long text at the end.
INSTANTIATE_TEST_SUITE_P(Capacities, Allocation, ::testing::Values(64, 100, 8192, 32768));

TEST(AllocationCapacities, SmallBufferCutsTextWithoutAllocating) {
    XMLmin *record = new_XMLmin(16, 2);
    ASSERT_NE(record, nullptr);
    record->callback = useEverything;
    Stream outer("<a>a text of forty characters or so, cut</a><b/>");
    nested = nullptr;
    delivered = 0;
    startCounting();
    XML_stream(record, outer.file);
    Counts seen = stopCounting();
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(seen.frees, 0);
    EXPECT_EQ(delivered, 6); // <a>, three pieces of text, </a>, <b/>
    nul_XMLmin(record);
}

// Each allocation that new_XMLmin makes fails in turn: the result is null and
// everything it took before the failure has been given back.
TEST(AllocationFailure, EveryFailingAllocationLeavesNothing) {
    startCounting();
    XMLmin *probe = new_XMLmin(8192, 1024);
    Counts plain = stopCounting();
    ASSERT_NE(probe, nullptr);
    ASSERT_GE(plain.calls, 1);
    startCounting();
    nul_XMLmin(probe);
    Counts released = stopCounting();
    EXPECT_EQ(released.frees, plain.calls);

    for (long failing = 1; failing <= plain.calls; ++failing) {
        startCounting(failing);
        XMLmin *record = new_XMLmin(8192, 1024);
        Counts seen = stopCounting();
        EXPECT_EQ(record, nullptr) << "allocation " << failing << " failed";
        EXPECT_EQ(seen.live, 0) << "allocation " << failing << " failed";
        EXPECT_LE(seen.calls, plain.calls);
        if (record != nullptr) nul_XMLmin(record);
    }
}

// Capacities out of range are refused before anything is taken.
TEST(AllocationFailure, RefusedCapacitiesTakeNothing) {
    const int32_t kBad[][2] = {{1, 8}, {0, 8}, {-5, 8}, {32769, 8}, {64, 0}, {64, -1}};
    for (const auto &bad : kBad) {
        startCounting();
        XMLmin *record = new_XMLmin(bad[0], bad[1]);
        Counts seen = stopCounting();
        EXPECT_EQ(record, nullptr) << bad[0] << ", " << bad[1];
        EXPECT_EQ(seen.calls, 0) << bad[0] << ", " << bad[1];
    }
}

} // namespace
