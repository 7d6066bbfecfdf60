// XML_stream over a stream that may fail at any offset, on every text
// capacity, with the callback checking what it may rely on, calling every
// attribute function on names from the current tag and decoding its text and
// values; optionally with an overflow function, and stopping after a given
// item. The items and where the stream stands afterwards are the model's.
//
// Input: capacity index, stack byte (capacity and entries already pushed),
// two bytes of fail offset (top bit set: never fails), read chunk size, an
// embedding byte (bit 7: overflow function set; bits 0-6: stop after that
// many items, 0 never), then the document.
#include <string.h>

#include "harness.h"

namespace {

int sentinel;

struct StreamRun : fuzz::Run {
    int32_t pushed = 0;    // entries on the stack before the stream starts
    FILE *saved = nullptr; // record->file before the stream starts
    bool stopSeen = false; // record->stop once the stream has returned

    void prepare() override {
        for (int32_t i = 0; i < pushed; ++i) XML_push(record, &sentinel + i);
        FUZZ_CHECK(record->depth == pushed);
        saved = pushed % 2 != 0 ? reinterpret_cast<FILE *>(&sentinel) : nullptr;
        record->file = saved;
    }

    int32_t onItem(XMLmin *r) override {
        // Nothing is delivered after a read has failed: the reader takes the
        // failure for the end of input.
        FUZZ_CHECK(!mem.failed);
        FUZZ_CHECK(r->file == file);
        FUZZ_CHECK(r->depth == pushed + 1);
        fuzz::checkItem(r, ctx, 0);
        return 0;
    }

    void drive() override { XML_stream(record, file); }

    void onOverflow(XMLmin *r) override {
        FUZZ_CHECK(r->file == file);
        FUZZ_CHECK(r->depth == pushed + 1);
    }

    void afterExit() override {
        funlockfile(file); // taken by XML_stream for the whole document
    }

    void afterReturn() override {
        FUZZ_CHECK(record->file == saved);
        FUZZ_CHECK(record->depth == pushed);
        stopSeen = record->stop != 0;
        // A full stack cannot save the stream, so nothing is read.
        if (pushed == stackSize) FUZZ_CHECK(mem.reads == 0 && ctx.items.empty());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Header h{data, size};
    StreamRun run;
    run.capacity = h.capacity();
    const uint8_t stack = h.take();
    run.stackSize = 1 + (stack & 7);
    run.pushed = (stack >> 3) % (run.stackSize + 1);
    run.failAt = h.failAt();
    run.chunk = h.chunk();
    const uint8_t embedding = h.take();
    run.hook = (embedding & 0x80u) != 0;
    run.stopAfter = embedding & 0x7Fu;
    run.doc = h.data;
    run.size = h.size;
    run.execute();

    // The items are those of a plain model of the scanners' rules over what
    // could be read, and the stream stands where the model stopped reading,
    // after a stop and after a tag that did not fit as well; a full stack
    // reads nothing at all.
    if (run.pushed < run.stackSize) {
        bool overflow = false;
        size_t consumed = 0;
        const size_t readable = run.failAt < run.size ? run.failAt : run.size;
        const std::vector<fuzz::Item> model =
            fuzz::modelStream(run.doc, readable, run.capacity, &overflow, &consumed, run.stopAfter);
        FUZZ_CHECK(overflow == (run.hook ? run.overflows == 1 : run.status >= 0));
        if (!overflow) FUZZ_CHECK(run.overflows == 0);
        fuzz::expectSameItems(run.ctx.items, model);
        const bool stopped = run.stopAfter != 0 && model.size() >= run.stopAfter;
        if (run.failAt == SIZE_MAX) {
            FUZZ_CHECK(run.rest.size() == run.size - consumed);
            FUZZ_CHECK(memcmp(run.rest.data(), run.doc + consumed, run.rest.size()) == 0);
        }
        FUZZ_CHECK(run.stopSeen == stopped);
    } else {
        FUZZ_CHECK(run.rest.size() == (run.failAt == SIZE_MAX ? run.size : 0));
    }

    // A read that fails at an offset ends the document exactly as the end of
    // input there would: the same items, and the same overflow if any.
    if (run.failAt < run.size) {
        StreamRun cut;
        cut.capacity = run.capacity;
        cut.stackSize = run.stackSize;
        cut.pushed = run.pushed;
        cut.failAt = SIZE_MAX;
        cut.chunk = run.chunk;
        cut.hook = run.hook;
        cut.stopAfter = run.stopAfter;
        cut.doc = run.doc;
        cut.size = run.failAt;
        cut.execute();
        FUZZ_CHECK(cut.status == run.status && cut.overflows == run.overflows);
        fuzz::expectSameItems(run.ctx.items, cut.ctx.items);
    }
    return 0;
}
