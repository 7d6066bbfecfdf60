// Callbacks that stream further documents through the same record: on every
// start or empty-element tag named "n", a piece of the input (attributes "at"
// and "len", failing at "fail" if given) is streamed at once, nested up to
// and past the stack's capacity. The outer document must go on exactly as if
// nothing had been nested, and file and depth must be restored at each level.
//
// Input: capacity index, stack byte (capacity 1..16 and entries already
// pushed), read chunk size, nesting budget, then the document.
#include <string.h>

#include "harness.h"

namespace {

constexpr int32_t kMaxLevels = 40;

struct Run {
    const uint8_t *doc;
    size_t size;
    size_t chunk;
    int32_t capacity;
    int32_t stackSize;
    int32_t pushed;
    int32_t budget; // nested streams still allowed
    int32_t level = 0;
    FILE *files[kMaxLevels + 1] = {};
    fuzz::MemStream mems[kMaxLevels + 1];
    bool locked[kMaxLevels + 1] = {}; // inside XML_stream on files[i]
    fuzz::Context ctx;
    XMLmin *record = nullptr;
    int status = -1;
};

Run *current;
int sentinel;

void expectLevel(const Run &run, XMLmin *record) {
    FUZZ_CHECK(record->file == run.files[run.level]);
    FUZZ_CHECK(record->depth == run.pushed + run.level + 1);
}

// Streams doc[at, at + len) from inside the callback; only trivial locals
// here, since an overflow deep down jumps straight over this frame.
void nest(Run &run, XMLmin *record) {
    int32_t at = XML_getInt(record, "at", 0);
    int32_t len = XML_getInt(record, "len", -1);
    int32_t failAt = XML_getInt(record, "fail", -1);
    size_t start = static_cast<uint32_t>(at) % (run.size + 1);
    size_t length = run.size - start;
    if (len >= 0 && static_cast<size_t>(len) < length) length = static_cast<size_t>(len);

    const int32_t inner = run.level + 1;
    fuzz::MemStream &mem = run.mems[inner];
    mem = fuzz::MemStream{};
    mem.data = run.doc + start;
    mem.size = length;
    mem.chunk = run.chunk;
    mem.failAt = failAt >= 0 ? static_cast<size_t>(failAt) : SIZE_MAX;
    FILE *file = fuzz::openStream(&mem);
    run.files[inner] = file;
    run.level = inner;
    run.locked[inner] = true;
    XML_stream(record, file);
    run.locked[inner] = false;
    run.level = inner - 1;
    run.files[inner] = nullptr;
    fclose(file);
    expectLevel(run, record);
}

int32_t onItem(XMLmin *record) {
    Run &run = *current;
    FUZZ_CHECK(!run.mems[run.level].failed);
    expectLevel(run, record);
    fuzz::checkItem(record, run.ctx, run.level);
    const bool opens = (record->kind & XML_START) != 0;
    if (opens && run.budget > 0 && run.level < kMaxLevels && XML_isTag(record, "n") != 0) {
        --run.budget;
        nest(run, record);
    }
    return 0;
}

void stream(void *arg) {
    auto *run = static_cast<Run *>(arg);
    run->locked[0] = true;
    XML_stream(run->record, run->files[0]);
    run->locked[0] = false;
}

void execute(Run &run) {
    run.record = new_XMLmin(run.capacity, run.stackSize);
    FUZZ_CHECK(run.record != nullptr);
    run.record->callback = onItem;
    for (int32_t i = 0; i < run.pushed; ++i) XML_push(run.record, &sentinel);
    run.mems[0].data = run.doc;
    run.mems[0].size = run.size;
    run.mems[0].chunk = run.chunk;
    run.files[0] = fuzz::openStream(&run.mems[0]);
    run.ctx.hasNul = memchr(run.doc, 0, run.size) != nullptr;

    fuzz::resetOutput();
    current = &run;
    run.status = fuzz::runTrapped(stream, &run);
    if (run.status >= 0) {
        fuzz::expectOverflowMessage(run.status);
        // Every stream still inside XML_stream holds its lock and is open.
        for (int32_t i = kMaxLevels; i >= 0; --i) {
            if (run.files[i] == nullptr) continue;
            if (run.locked[i]) funlockfile(run.files[i]);
            if (i > 0) fclose(run.files[i]);
        }
    } else {
        FUZZ_CHECK(run.level == 0);
        FUZZ_CHECK(run.record->file == nullptr);
        FUZZ_CHECK(run.record->depth == run.pushed);
    }
    fclose(run.files[0]);
    run.record->file = nullptr;
    nul_XMLmin(run.record);
}

// The outer document's own items. During a text item tag names the last tag
// of any level, so texts are compared without it.
std::vector<fuzz::Item> outerItems(const std::vector<fuzz::Item> &items) {
    std::vector<fuzz::Item> out;
    for (const fuzz::Item &item : items) {
        if (item.level != 0) continue;
        out.push_back(item);
        if (item.kind == XML_TEXT) out.back().tag.clear();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Header h{data, size};
    Run run;
    run.capacity = fuzz::kTextCapacities[h.take() % 7];
    const uint8_t stack = h.take();
    run.stackSize = 1 + (stack & 15);
    run.pushed = (stack >> 4) % run.stackSize;
    const uint8_t chunk = h.take();
    run.chunk = chunk == 0 ? SIZE_MAX : chunk;
    run.budget = h.take() % 64;
    run.doc = h.data;
    run.size = h.size;
    execute(run);

    Run flat;
    flat.capacity = run.capacity;
    flat.stackSize = run.stackSize;
    flat.pushed = run.pushed;
    flat.chunk = run.chunk;
    flat.budget = 0;
    flat.doc = run.doc;
    flat.size = run.size;
    execute(flat);

    std::vector<fuzz::Item> nested = outerItems(run.ctx.items);
    std::vector<fuzz::Item> alone = outerItems(flat.ctx.items);
    // An overflow, in the outer document or a nested one, ends everything
    // early; without one the outer document runs to the same end.
    if (run.status >= 0) {
        FUZZ_CHECK(nested.size() <= alone.size());
        alone.resize(nested.size());
    } else {
        FUZZ_CHECK(flat.status < 0);
    }
    fuzz::expectSameItems(nested, alone);
    return 0;
}
