// The reader record, its nesting stack and tag-name matching.
#include <stdlib.h>
#include <string.h>

#include "internal.h"
#include "stream_frames.h"

using namespace xmlmin;

namespace {

constexpr int32_t kMaxBufSize = 32768; // every index of buf fits a 16-bit span

} // namespace

XMLMIN_API XMLmin *new_XMLmin(int32_t bufSize, int32_t stackSize) {
    // A capacity outside these bounds either cannot hold a character beside the
    // terminator or would put values beyond what an attribute span can address.
    if (bufSize < 2 || bufSize > kMaxBufSize || stackSize < 1) return nullptr;

    auto *record = static_cast<XMLmin *>(malloc(sizeof(XMLmin)));
    if (record == nullptr) return nullptr;
    // Zeroed once, so that blocks read past an item's terminator hold known bytes.
    auto *buf = static_cast<char *>(calloc(static_cast<size_t>(bufSize), 1));
    auto *stack = static_cast<void **>(calloc(static_cast<size_t>(stackSize), sizeof(void *)));
    if (buf == nullptr || stack == nullptr) {
        free(stack);
        free(buf);
        free(record);
        return nullptr;
    }
    buf[0] = '\0';
    record->file = nullptr;
    record->buf = buf;
    record->bufSize = bufSize;
    record->kind = 0;
    record->callback = XML_processTag;
    record->depth = 0;
    record->stack = stack;
    memset(record->tag, 0, sizeof record->tag);
    record->stackSize = stackSize;
    record->user = nullptr;
    record->overflow = nullptr;
    record->stop = 0;
    record->options = 0;
    record->ending = XML_END_NONE;
    record->level = 0;
    return record;
}

XMLMIN_API int32_t nul_XMLmin(XMLmin *record) {
    if (record == nullptr) return 0;
    forgetStreams(record);
    free(static_cast<void *>(record->stack));
    free(record->buf);
    if (record->file != nullptr) fclose(record->file);
    free(record);
    return 0;
}

XMLMIN_API const char *XML_version(void) {
#define XMLMIN_STRING(x) #x
#define XMLMIN_VERSION_TEXT(a, b, c) XMLMIN_STRING(a) "." XMLMIN_STRING(b) "." XMLMIN_STRING(c)
    return XMLMIN_VERSION_TEXT(XMLMIN_VERSION_MAJOR, XMLMIN_VERSION_MINOR, XMLMIN_VERSION_PATCH);
#undef XMLMIN_VERSION_TEXT
#undef XMLMIN_STRING
}

XMLMIN_API void XML_stop(XMLmin *record) { record->stop = 1; }

XMLMIN_API int32_t XML_processTag(XMLmin * /*record*/) { return 0; }

XMLMIN_API void XML_push(XMLmin *record, void *entry) {
    // A full stack stores nothing rather than write past its end.
    if (record->depth < 0 || record->depth >= record->stackSize) return;
    record->stack[record->depth++] = entry;
}

XMLMIN_API void *XML_pop(XMLmin *record) {
    if (record->depth <= 0) {
        record->depth = 0;
        return nullptr;
    }
    return record->stack[--record->depth];
}

XMLMIN_API int32_t XML_isTag(XMLmin *record, const char *pattern) {
    const char *name = record->tag;
    for (size_t i = 0;; ++i) {
        const char p = pattern[i];
        if (p == name[i]) {
            if (p == '\0') return record->kind; // both end here
            continue;
        }
        // "?" stands for one character of the name, never for its end.
        if (p != '?' || name[i] == '\0') return 0;
    }
}
