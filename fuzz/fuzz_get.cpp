// XML_get stepped over a document must deliver exactly the items that
// XML_stream delivers from the same bytes, whatever the read chunks.
//
// Input: capacity index, two read chunk sizes (one per driver; 0: no limit),
// two bytes of fail offset (top bit set: never fails), then the document.
#include <string.h>

#include "harness.h"

namespace {

struct Run {
    const uint8_t *doc;
    size_t size;
    size_t failAt;
    size_t chunk;
    int32_t capacity;
    bool stepped; // XML_get step by step rather than XML_stream
    fuzz::Context ctx;
    fuzz::MemStream mem;
    XMLmin *record = nullptr;
    FILE *file = nullptr;
    int status = -1;
};

Run *current;

int32_t onItem(XMLmin *record) {
    Run &run = *current;
    FUZZ_CHECK(!run.mem.failed);
    FUZZ_CHECK(record->file == run.file);
    FUZZ_CHECK(record->depth == (run.stepped ? 0 : 1));
    fuzz::checkItem(record, run.ctx, 0);
    return 0;
}

void drive(void *arg) {
    auto *run = static_cast<Run *>(arg);
    XMLmin *record = run->record;
    if (!run->stepped) {
        XML_stream(record, run->file);
        return;
    }
    // The caller reads the first "<"; each step reads the next one.
    record->file = run->file;
    if (getc(run->file) != '<') return;
    int32_t steps = 0;
    while (XML_get(record) == 1) {
        FUZZ_CHECK(++steps <= static_cast<int32_t>(run->size));
    }
}

void execute(Run &run) {
    run.record = new_XMLmin(run.capacity, 4);
    FUZZ_CHECK(run.record != nullptr);
    run.record->callback = onItem;
    run.mem.data = run.doc;
    run.mem.size = run.size;
    run.mem.failAt = run.failAt;
    run.mem.chunk = run.chunk;
    run.file = fuzz::openStream(&run.mem);
    run.ctx.hasNul = memchr(run.doc, 0, run.size) != nullptr;

    fuzz::resetOutput();
    current = &run;
    run.status = fuzz::runTrapped(drive, &run);
    if (run.status >= 0) {
        fuzz::expectOverflowMessage(run.status);
        if (!run.stepped) funlockfile(run.file);
    } else {
        FUZZ_CHECK(fuzz::output()[0] == '\0');
        FUZZ_CHECK(run.record->depth == 0);
    }
    fclose(run.file);
    run.record->file = nullptr;
    nul_XMLmin(run.record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Header h{data, size};
    const int32_t capacity = fuzz::kTextCapacities[h.take() % 7];
    const uint8_t chunkA = h.take();
    const uint8_t chunkB = h.take();
    const uint16_t fail = h.take16();
    const size_t failAt = (fail & 0x8000u) != 0 ? SIZE_MAX : fail;

    Run whole;
    whole.stepped = false;
    Run steps;
    steps.stepped = true;
    for (Run *run : {&whole, &steps}) {
        run->doc = h.data;
        run->size = h.size;
        run->failAt = failAt;
        run->capacity = capacity;
    }
    whole.chunk = chunkA == 0 ? SIZE_MAX : chunkA;
    steps.chunk = chunkB == 0 ? SIZE_MAX : chunkB;
    execute(whole);
    execute(steps);
    FUZZ_CHECK(whole.status == steps.status);
    fuzz::expectSameItems(whole.ctx.items, steps.ctx.items);
    return 0;
}
