// XML_stream over a stream that may fail at any offset, on every text
// capacity, with the callback checking what it may rely on and calling every
// attribute function on names from the current tag.
//
// Input: capacity index, stack byte (capacity and entries already pushed),
// two bytes of fail offset (top bit set: never fails), read chunk size, then
// the document.
#include <string.h>

#include "harness.h"

namespace {

struct Run {
    const uint8_t *doc;
    size_t size;
    size_t failAt;
    size_t chunk;
    int32_t capacity;
    int32_t stackSize;
    int32_t pushed; // entries on the stack before the stream starts
    FILE *saved;    // record->file before the stream starts
    fuzz::Context ctx;
    fuzz::MemStream mem;
    XMLmin *record = nullptr;
    FILE *file = nullptr;
    int status = -1; // exit status when the reader ended the process
};

Run *current;
int sentinel;

int32_t onItem(XMLmin *record) {
    Run &run = *current;
    // Nothing is delivered after a read has failed: the reader takes the
    // failure for the end of input.
    FUZZ_CHECK(!run.mem.failed);
    FUZZ_CHECK(record->file == run.file);
    FUZZ_CHECK(record->depth == run.pushed + 1);
    fuzz::checkItem(record, run.ctx, 0);
    return 0;
}

void stream(void *arg) {
    auto *run = static_cast<Run *>(arg);
    XML_stream(run->record, run->file);
}

void execute(Run &run) {
    run.record = new_XMLmin(run.capacity, run.stackSize);
    FUZZ_CHECK(run.record != nullptr);
    run.record->callback = onItem;
    for (int32_t i = 0; i < run.pushed; ++i) XML_push(run.record, &sentinel + i);
    FUZZ_CHECK(run.record->depth == run.pushed);
    run.saved = run.pushed % 2 != 0 ? reinterpret_cast<FILE *>(&sentinel) : nullptr;
    run.record->file = run.saved;
    run.mem.data = run.doc;
    run.mem.size = run.size;
    run.mem.failAt = run.failAt;
    run.mem.chunk = run.chunk;
    run.file = fuzz::openStream(&run.mem);
    run.ctx.hasNul = memchr(run.doc, 0, run.size) != nullptr;

    fuzz::resetOutput();
    current = &run;
    run.status = fuzz::runTrapped(stream, &run);
    if (run.status >= 0) {
        fuzz::expectOverflowMessage(run.status);
        funlockfile(run.file); // taken by XML_stream for the whole document
    } else {
        FUZZ_CHECK(fuzz::output()[0] == '\0');
        FUZZ_CHECK(run.record->file == run.saved);
        FUZZ_CHECK(run.record->depth == run.pushed);
        // A full stack cannot save the stream, so nothing is read.
        if (run.pushed == run.stackSize) FUZZ_CHECK(run.mem.reads == 0 && run.ctx.items.empty());
    }
    fclose(run.file);
    run.record->file = nullptr;
    nul_XMLmin(run.record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Header h{data, size};
    Run run;
    run.capacity = fuzz::kTextCapacities[h.take() % 7];
    const uint8_t stack = h.take();
    run.stackSize = 1 + (stack & 7);
    run.pushed = (stack >> 3) % (run.stackSize + 1);
    const uint16_t fail = h.take16();
    run.failAt = (fail & 0x8000u) != 0 ? SIZE_MAX : fail;
    const uint8_t chunk = h.take();
    run.chunk = chunk == 0 ? SIZE_MAX : chunk;
    run.doc = h.data;
    run.size = h.size;
    execute(run);

    // The items are those of a plain model of the scanners' rules over what
    // could be read; a full stack reads nothing at all.
    if (run.pushed < run.stackSize) {
        bool overflow = false;
        const size_t readable = run.failAt < run.size ? run.failAt : run.size;
        const std::vector<fuzz::Item> model =
            fuzz::modelStream(run.doc, readable, run.capacity, &overflow);
        FUZZ_CHECK(overflow == (run.status >= 0));
        fuzz::expectSameItems(run.ctx.items, model);
    }

    // A read that fails at an offset ends the document exactly as the end of
    // input there would: the same items, and the same overflow if any.
    if (run.failAt < run.size) {
        Run cut;
        cut.capacity = run.capacity;
        cut.stackSize = run.stackSize;
        cut.pushed = run.pushed;
        cut.failAt = SIZE_MAX;
        cut.chunk = run.chunk;
        cut.doc = run.doc;
        cut.size = run.failAt;
        execute(cut);
        FUZZ_CHECK(cut.status == run.status);
        fuzz::expectSameItems(run.ctx.items, cut.ctx.items);
    }
    return 0;
}
