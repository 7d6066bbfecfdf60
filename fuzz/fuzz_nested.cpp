// Callbacks that stream further documents through the same record: on every
// start or empty-element tag named "n", a piece of the input (attributes "at"
// and "len", failing at "fail" if given) is streamed at once, nested up to
// and past the stack's capacity. The outer document must go on exactly as if
// nothing had been nested, and file and depth must be restored at each level.
// With an overflow function a tag that does not fit ends only the stream it
// is in, so the outer document still runs to its end. A stop after a given
// item, at whatever level, ends every stream at once: the items are exactly
// the first ones of the same run without a stop.
//
// Input: capacity index, stack byte (capacity 1..16 and entries already
// pushed), read chunk size, nesting budget, an embedding byte (bit 7:
// overflow function set; bits 0-6: stop after that many items, 0 never), then
// the document.
#include "harness.h"

namespace {

constexpr int32_t kMaxLevels = 40;

int sentinel;

struct NestedRun : fuzz::Run {
    int32_t pushed = 0;
    int32_t budget = 0; // nested streams still allowed
    int32_t level = 0;
    // Level 0 is the document's own stream, the base's file and mem.
    FILE *files[kMaxLevels + 1] = {};
    fuzz::MemStream mems[kMaxLevels + 1];
    bool locked[kMaxLevels + 1] = {}; // inside XML_stream on files[i]
    bool stopSeen = false;            // record->stop once every stream has returned

    const fuzz::MemStream &memAt(int32_t i) const { return i == 0 ? mem : mems[i]; }

    void expectLevel(XMLmin *r) const {
        FUZZ_CHECK(r->file == files[level]);
        FUZZ_CHECK(r->depth == pushed + level + 1);
    }

    // Streams doc[at, at + len) from inside the callback; only trivial locals
    // here, since an overflow deep down jumps straight over this frame.
    void nest(XMLmin *r) {
        int32_t at = XML_getInt(r, "at", 0);
        int32_t len = XML_getInt(r, "len", -1);
        int32_t failAtInner = XML_getInt(r, "fail", -1);
        size_t start = static_cast<uint32_t>(at) % (size + 1);
        size_t length = size - start;
        if (len >= 0 && static_cast<size_t>(len) < length) length = static_cast<size_t>(len);

        const int32_t inner = level + 1;
        fuzz::MemStream &m = mems[inner];
        m = fuzz::MemStream{};
        m.data = doc + start;
        m.size = length;
        m.chunk = chunk;
        m.failAt = failAtInner >= 0 ? static_cast<size_t>(failAtInner) : SIZE_MAX;
        FILE *f = fuzz::openStream(&m);
        files[inner] = f;
        level = inner;
        locked[inner] = true;
        const int32_t outerLevel = r->level;
        const bool room = r->depth < r->stackSize;
        XML_stream(r, f);
        // The outer document's level is put back; the nested document's
        // ending stays for the callback to see.
        FUZZ_CHECK(r->level == outerLevel);
        if (room) FUZZ_CHECK(r->ending != XML_END_NONE);
        locked[inner] = false;
        level = inner - 1;
        files[inner] = nullptr;
        fclose(f);
        ctx.nestedEnded = true;
        expectLevel(r);
    }

    void prepare() override {
        for (int32_t i = 0; i < pushed; ++i) XML_push(record, &sentinel);
        files[0] = file;
    }

    int32_t onItem(XMLmin *r) override {
        FUZZ_CHECK(!memAt(level).failed);
        expectLevel(r);
        fuzz::checkItem(r, ctx, level);
        const bool opens = (r->kind & XML_START) != 0;
        // The item that asks for the stop nests nothing, so the stopped run's
        // items are a prefix of the run without a stop.
        const bool stopping = stopAfter != 0 && ctx.items.size() >= stopAfter;
        if (opens && !stopping && budget > 0 && level < kMaxLevels && XML_isTag(r, "n") != 0) {
            --budget;
            nest(r);
        }
        return 0;
    }

    void drive() override {
        locked[0] = true;
        XML_stream(record, file);
        locked[0] = false;
    }

    void onOverflow(XMLmin *r) override { expectLevel(r); }

    void afterExit() override {
        // Every stream still inside XML_stream holds its lock and is open;
        // the base closes the document's own.
        for (int32_t i = kMaxLevels; i >= 0; --i) {
            if (files[i] == nullptr) continue;
            if (locked[i]) funlockfile(files[i]);
            if (i > 0) fclose(files[i]);
        }
    }

    void afterReturn() override {
        FUZZ_CHECK(level == 0);
        FUZZ_CHECK(record->file == nullptr);
        FUZZ_CHECK(record->depth == pushed);
        stopSeen = record->stop != 0;
    }
};

// The outer document's own items. During a text item tag names the last tag
// of any level, so texts are compared without it.
std::vector<fuzz::Item> outerItems(const std::vector<fuzz::Item> &items) {
    std::vector<fuzz::Item> out;
    for (const fuzz::Item &item : items) {
        if (item.nesting != 0) continue;
        out.push_back(item);
        if (item.kind == XML_TEXT) out.back().tag.clear();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Header h{data, size};
    NestedRun run;
    run.capacity = fuzz::kTextCapacities[h.take() % 7];
    const uint8_t stack = h.take();
    run.stackSize = 1 + (stack & 15);
    run.pushed = (stack >> 4) % run.stackSize;
    const uint8_t chunk = h.take();
    run.chunk = chunk == 0 ? SIZE_MAX : chunk;
    const int32_t budget = h.take() % 64;
    run.budget = budget;
    const uint8_t embedding = h.take();
    run.hook = (embedding & 0x80u) != 0;
    run.doc = h.data;
    run.size = h.size;
    auto like = [&run, budget](NestedRun &other) {
        other.capacity = run.capacity;
        other.stackSize = run.stackSize;
        other.pushed = run.pushed;
        other.chunk = run.chunk;
        other.budget = budget;
        other.hook = run.hook;
        other.doc = run.doc;
        other.size = run.size;
    };
    run.execute();

    NestedRun flat;
    like(flat);
    flat.budget = 0;
    flat.execute();

    std::vector<fuzz::Item> nested = outerItems(run.ctx.items);
    std::vector<fuzz::Item> alone = outerItems(flat.ctx.items);
    // An overflow that ends the process, in the outer document or a nested
    // one, ends everything early; without one (or with the overflow function,
    // which ends only the stream the tag is in) the outer document runs to
    // the same end and leaves its stream at the same place.
    if (run.status >= 0) {
        FUZZ_CHECK(nested.size() <= alone.size());
        alone.resize(nested.size());
    } else {
        FUZZ_CHECK(flat.status < 0);
        FUZZ_CHECK(run.rest == flat.rest);
    }
    fuzz::expectSameItems(nested, alone);

    const size_t stopAfter = embedding & 0x7Fu;
    if (stopAfter != 0) {
        NestedRun stopped;
        like(stopped);
        stopped.stopAfter = stopAfter;
        stopped.execute();
        const bool reached = run.ctx.items.size() >= stopAfter;
        std::vector<fuzz::Item> prefix = run.ctx.items;
        if (reached) prefix.resize(stopAfter);
        fuzz::expectSameItems(stopped.ctx.items, prefix);
        FUZZ_CHECK(stopped.status == (reached ? -1 : run.status));
        FUZZ_CHECK(stopped.stopSeen == reached);
    }
    return 0;
}
