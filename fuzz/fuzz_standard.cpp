// The drivers under either rule set, standard reading above all, against the
// byte-at-a-time model: XML_stream over a stream that may fail at any offset,
// XML_streamBuffer over the same bytes in memory, and XML_get stepped over
// them. Each must deliver the model's items (with the level each callback
// sees), end with the model's ending, and leave the input where the model
// stops reading: the stream's unread bytes, and the bytes XML_streamBuffer
// says it consumed. A record whose stack is full reads nothing and keeps its
// ending and level.
//
// Input: capacity index, a rules byte (bit 0: standard reading; bit 1:
// overflow function set; bit 2: the stack is full before the drivers run),
// two bytes of fail offset (top bit set: never fails), read chunk size, stop
// byte (stop after that many items, 0 never), then the document.
#include <string.h>

#include "harness.h"

namespace {

int sentinel;

enum class Path { Stream, Buffer, Steps };

struct StandardRun : fuzz::Run {
    Path path = Path::Stream;
    bool full = false;     // one entry pushed on a stack of one
    size_t consumed = 0;   // XML_streamBuffer's result
    int32_t ending = -1;   // record->ending once the driver returned
    int32_t level = -1;    // record->level once the driver returned
    bool stopSeen = false; // record->stop once the driver returned

    void prepare() override {
        if (full) XML_push(record, &sentinel);
        // Values no driver gives at once, so that a driver that reads nothing
        // shows it leaves them alone.
        record->ending = XML_END_STOPPED;
        record->level = 7;
    }

    int32_t onItem(XMLmin *r) override {
        FUZZ_CHECK(!mem.failed || path == Path::Buffer);
        FUZZ_CHECK(r->file == (path == Path::Buffer ? nullptr : file));
        FUZZ_CHECK(r->depth == (path == Path::Steps ? 0 : 1));
        if (path != Path::Steps) FUZZ_CHECK(r->ending == XML_END_NONE);
        fuzz::checkItem(r, ctx, 0);
        return 0;
    }

    void drive() override {
        switch (path) {
        case Path::Stream:
            XML_stream(record, file);
            break;
        case Path::Buffer:
            consumed = XML_streamBuffer(record, reinterpret_cast<const char *>(doc), size);
            break;
        case Path::Steps: {
            // The caller reads the first "<"; each step reads the next one.
            record->file = file;
            record->level = 0;
            if (getc(file) != '<') return;
            int32_t steps = 0;
            while (XML_get(record) == 1) FUZZ_CHECK(++steps <= static_cast<int32_t>(size));
            break;
        }
        }
    }

    void onOverflow(XMLmin *r) override {
        FUZZ_CHECK(r->file == (path == Path::Buffer ? nullptr : file));
    }

    void afterExit() override {
        if (path == Path::Stream) funlockfile(file);
    }

    void afterReturn() override {
        if (path == Path::Steps) record->file = nullptr;
        FUZZ_CHECK(record->file == nullptr);
        FUZZ_CHECK(record->depth == (full ? 1 : 0));
        ending = record->ending;
        level = record->level;
        stopSeen = record->stop != 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Header h{data, size};
    const int32_t capacity = fuzz::kTextCapacities[h.take() % 7];
    const uint8_t rules = h.take();
    const uint16_t fail = h.take16();
    const size_t failAt = (fail & 0x8000u) != 0 ? SIZE_MAX : fail;
    const uint8_t chunk = h.take();
    const size_t stopAfter = h.take() & 0x7Fu;

    StandardRun runs[3];
    for (StandardRun &run : runs) {
        run.capacity = capacity;
        run.stackSize = 1;
        run.standard = (rules & 1u) != 0;
        run.hook = (rules & 2u) != 0;
        run.full = (rules & 4u) != 0;
        run.chunk = chunk == 0 ? SIZE_MAX : chunk;
        run.doc = h.data;
        run.size = h.size;
    }
    StandardRun &stream = runs[0];
    StandardRun &buffer = runs[1];
    StandardRun &steps = runs[2];
    stream.path = Path::Stream;
    stream.failAt = failAt;
    stream.stopAfter = stopAfter;
    buffer.path = Path::Buffer;
    buffer.stopAfter = stopAfter;
    steps.path = Path::Steps;
    steps.full = false; // XML_get needs no room on the stack
    for (StandardRun &run : runs) run.execute();

    if (stream.full) {
        // Nothing read, nothing changed.
        FUZZ_CHECK(stream.ctx.items.empty() && buffer.ctx.items.empty());
        FUZZ_CHECK(stream.mem.reads == 0);
        FUZZ_CHECK(buffer.consumed == 0);
        for (const StandardRun *run : {&stream, &buffer})
            FUZZ_CHECK(run->ending == XML_END_STOPPED && run->level == 7);
    } else {
        // The stream, failing at failAt, against the model over what could
        // be read, followed by a read error where the failure strikes.
        fuzz::ModelRules model;
        model.standard = stream.standard;
        model.stopAfter = stopAfter;
        model.readError = failAt <= stream.size;
        const size_t readable = failAt < stream.size ? failAt : stream.size;
        const fuzz::ModelResult expected = fuzz::modelRead(stream.doc, readable, capacity, model);
        FUZZ_CHECK(expected.overflow == (stream.hook ? stream.overflows == 1 : stream.status >= 0));
        fuzz::expectSameItems(stream.ctx.items, expected.items);
        if (stream.status < 0) {
            FUZZ_CHECK(stream.ending == expected.ending);
            // The caller's level is put back when the document ends.
            FUZZ_CHECK(stream.level == 7);
            FUZZ_CHECK(stream.stopSeen == (expected.ending == XML_END_STOPPED));
        }
        if (failAt == SIZE_MAX) {
            FUZZ_CHECK(stream.rest.size() == stream.size - expected.consumed);
            FUZZ_CHECK(memcmp(stream.rest.data(), stream.doc + expected.consumed,
                              stream.rest.size()) == 0);
        }

        // Memory input: the model over all the bytes, and the bytes consumed
        // are where its stream stands.
        model.readError = false;
        const fuzz::ModelResult whole = fuzz::modelRead(buffer.doc, buffer.size, capacity, model);
        FUZZ_CHECK(whole.overflow == (buffer.hook ? buffer.overflows == 1 : buffer.status >= 0));
        fuzz::expectSameItems(buffer.ctx.items, whole.items);
        if (buffer.status < 0) {
            FUZZ_CHECK(buffer.consumed == whole.consumed);
            FUZZ_CHECK(buffer.ending == whole.ending);
            FUZZ_CHECK(buffer.level == 7);
            FUZZ_CHECK(buffer.stopSeen == (whole.ending == XML_END_STOPPED));
        }
    }

    // XML_get after the caller's "<": the model's items and ending, the
    // level it leaves, and where the stream stands.
    if (steps.size > 0 && steps.doc[0] == '<') {
        fuzz::ModelRules model;
        model.standard = steps.standard;
        model.stepped = true;
        const fuzz::ModelResult expected =
            fuzz::modelRead(steps.doc + 1, steps.size - 1, capacity, model);
        FUZZ_CHECK(expected.overflow == (steps.hook ? steps.overflows == 1 : steps.status >= 0));
        fuzz::expectSameItems(steps.ctx.items, expected.items);
        if (steps.status < 0) {
            FUZZ_CHECK(steps.ending == expected.ending);
            FUZZ_CHECK(steps.level == expected.level);
            FUZZ_CHECK(steps.rest.size() == steps.size - 1 - expected.consumed);
        }
    }
    return 0;
}
