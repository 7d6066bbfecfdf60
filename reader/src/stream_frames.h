// The streams running on this thread, innermost last: one frame for each
// XML_streamBuffer call, which points there to the part of its document not
// read yet, so that a callback's XML_get, XML_getTag and XML_getText, which find
// file null, read on from it; and in debug builds (NDEBUG not defined) one
// for each XML_stream call too. Debug builds check with them for the record
// that an exception or a longjmp leaves when it escapes a callback: nothing
// in the reader restores it then, so file still holds the lent stream, depth
// is one higher and the stream stays locked. A frame still listed where no
// call can be running any more is such a leftover. Release builds list
// streams from memory only, and drop leftovers quietly. Shared by the
// reader's own sources only; never installed.
#ifndef XMLMIN_STREAM_FRAMES_H
#define XMLMIN_STREAM_FRAMES_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "input.h"
#include "internal.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// Where the calling function's frame lies on the stack, as a number; 0 where
// the compiler cannot say, which turns the check of frames off.
#if defined(__GNUC__)
#define XMLMIN_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))
#elif defined(_MSC_VER)
#define XMLMIN_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(_AddressOfReturnAddress())
#else
#define XMLMIN_FRAME_ADDRESS()                                                                     \
    uintptr_t { 0 }
#endif

#if defined(NDEBUG)
#define XMLMIN_LIST_EVERY_STREAM 0
#else
#define XMLMIN_LIST_EVERY_STREAM 1
#endif

namespace xmlmin {

struct StreamFrame {
    const XMLmin *record;
    const FILE *file;     // the stream lent to that XML_stream; null for memory
    MemoryWindow *memory; // XML_streamBuffer's document, on its stack; null for a stream
    uintptr_t at;         // the call's frame; its callers' frames lie above it
};

// The list lives in thread-local storage rather than in the calls' own stack
// frames, so that a frame left by a call that never returned is still a
// frame, not whatever the stack holds there now.
struct StreamFrames {
    // Streams from memory nest this deep at most in one thread; debug builds
    // leave deeper streams of files unchecked.
    static constexpr int32_t kMost = 64;
    StreamFrame frames[kMost];
    int32_t count;
};
inline thread_local StreamFrames streamFrames = {};

[[noreturn]] inline void leftCallback() {
    fputs("xmlmin: an exception or longjmp left a callback of XML_stream; the record still "
          "holds that stream's file and depth, and the stream is locked. Callbacks of the C "
          "interface must not throw; from C++, use xmlmin.hpp.\n",
          stderr);
    abort();
}

// On the way into a stream. The stack grows down, so a listed frame at or
// below this one belongs to a call that is over and never returned; in debug
// builds, one of this record ends the process, as it leaves file and depth
// wrong. Returns the new frame, or null when the list is full.
inline StreamFrame *enterStream(const XMLmin *record, const FILE *file, MemoryWindow *memory,
                                uintptr_t at) {
    StreamFrames &list = streamFrames;
    while (at != 0 && list.count > 0 && list.frames[list.count - 1].at <= at) {
        if (list.frames[--list.count].record == record && XMLMIN_LIST_EVERY_STREAM) leftCallback();
    }
    if (list.count == StreamFrames::kMost) return nullptr;
    StreamFrame *frame = &list.frames[list.count++];
    *frame = {record, file, memory, at};
    return frame;
}

// On the way out of that stream: its frame goes, and so does every frame
// listed after it, whose calls it outlives.
inline void leaveStream(const StreamFrame *frame) {
    if (frame != nullptr) {
        StreamFrames &list = streamFrames;
        list.count = static_cast<int32_t>(frame - list.frames);
    }
}

// The document in memory that a scan of record reads when file is null: the
// innermost stream of the record, when it reads from memory. None outside
// every stream from memory: the input has ended.
XMLMIN_NOINLINE inline MemoryWindow *memoryOf(const XMLmin *record) {
    const StreamFrames &list = streamFrames;
    for (int32_t i = list.count; i > 0; --i) {
        const StreamFrame &frame = list.frames[i - 1];
        if (frame.record == record) return frame.memory;
    }
    return nullptr;
}

// What a scan of record reads: file, or the document in memory of the
// stream that is running, or nothing.
inline Source sourceOf(const XMLmin *record) {
    if (record->file != nullptr) return Source::of(record->file);
    return Source::of(memoryOf(record));
}

// nul_XMLmin: a frame of the record still listed while file holds its lent
// stream means that nul_XMLmin would close the caller's stream, which the
// caller closes again. A caller that repaired the record goes on, and the
// record's frames stay in their places, unowned, for the calls that list
// frames after them.
inline void forgetStreams(const XMLmin *record) {
    StreamFrames &list = streamFrames;
    for (int32_t i = 0; i < list.count; ++i) {
        StreamFrame &frame = list.frames[i];
        if (frame.record != record) continue;
        if (XMLMIN_LIST_EVERY_STREAM && record->file != nullptr && record->file == frame.file)
            leftCallback();
        frame.record = nullptr;
    }
}

} // namespace xmlmin

#endif
