// XML_get stepped over a document must deliver exactly the items that
// XML_stream delivers from the same bytes, whatever the read chunks, and
// leave the stream where XML_stream leaves it; also with an overflow
// function, and with a stop asked for at every step, which XML_get ignores.
//
// Input: capacity index, two read chunk sizes (one per driver; 0: no limit),
// two bytes of fail offset (top bit set: never fails), an embedding byte
// (bit 0: overflow function set in both runs; bit 1: the stepped run's item
// function calls XML_stop every time), then the document.
#include "harness.h"

namespace {

struct GetRun : fuzz::Run {
    bool stepped = false; // XML_get step by step rather than XML_stream

    int32_t onItem(XMLmin *r) override {
        FUZZ_CHECK(!mem.failed);
        FUZZ_CHECK(r->file == file);
        FUZZ_CHECK(r->depth == (stepped ? 0 : 1));
        fuzz::checkItem(r, ctx, 0);
        return 0;
    }

    void drive() override {
        if (!stepped) {
            XML_stream(record, file);
            return;
        }
        // The caller reads the first "<"; each step reads the next one.
        record->file = file;
        if (getc(file) != '<') return;
        int32_t steps = 0;
        while (XML_get(record) == 1) {
            FUZZ_CHECK(++steps <= static_cast<int32_t>(size));
        }
    }

    void onOverflow(XMLmin *r) override {
        FUZZ_CHECK(r->file == file);
        FUZZ_CHECK(r->depth == (stepped ? 0 : 1));
    }

    void afterExit() override {
        if (!stepped) funlockfile(file);
    }

    void afterReturn() override { FUZZ_CHECK(record->depth == 0); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Header h{data, size};
    const int32_t capacity = h.capacity();
    const size_t chunkA = h.chunk();
    const size_t chunkB = h.chunk();
    const size_t failAt = h.failAt();
    const uint8_t embedding = h.take();

    GetRun whole;
    whole.stepped = false;
    GetRun steps;
    steps.stepped = true;
    for (GetRun *run : {&whole, &steps}) {
        run->doc = h.data;
        run->size = h.size;
        run->failAt = failAt;
        run->capacity = capacity;
        run->hook = (embedding & 1u) != 0;
    }
    steps.stopAfter = (embedding & 2u) != 0 ? 1 : 0;
    whole.chunk = chunkA;
    steps.chunk = chunkB;
    whole.execute();
    steps.execute();
    FUZZ_CHECK(whole.status == steps.status);
    FUZZ_CHECK(whole.overflows == steps.overflows);
    fuzz::expectSameItems(whole.ctx.items, steps.ctx.items);
    FUZZ_CHECK(whole.rest == steps.rest);
    return 0;
}
