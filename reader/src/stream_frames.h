// A check of debug builds (NDEBUG not defined) for the record that an
// exception or a longjmp leaves when it escapes a callback: nothing in the
// reader restores it then, so file still holds the lent stream, depth is one
// higher and the stream stays locked. Every XML_stream that delivers notes
// its frame in a list of this thread; a frame still listed where no call
// can be running any more is such a leftover. Release builds keep nothing.
// Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_STREAM_FRAMES_H
#define XMLMIN_STREAM_FRAMES_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "xmlmin.h"

#if !defined(NDEBUG) && defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// Where the calling function's frame lies on the stack, as a number; 0 where
// the compiler cannot say, which turns the check of frames off.
#if defined(NDEBUG)
#define XMLMIN_FRAME_ADDRESS()                                                                     \
    uintptr_t { 0 }
#elif defined(__GNUC__)
#define XMLMIN_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))
#elif defined(_MSC_VER)
#define XMLMIN_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(_AddressOfReturnAddress())
#else
#define XMLMIN_FRAME_ADDRESS()                                                                     \
    uintptr_t { 0 }
#endif

namespace xmlmin {

#if defined(NDEBUG)

inline int32_t enterStream(const XMLmin *, const FILE *, uintptr_t) { return -1; }
inline void leaveStream(int32_t) {}
inline void forgetStreams(const XMLmin *) {}

#else

struct StreamFrames {
    struct Frame {
        const XMLmin *record;
        const FILE *file; // the stream lent to that XML_stream
        uintptr_t at;     // its frame; callers' frames lie above it
    };
    // Deeper nesting goes unchecked.
    Frame frames[64];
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

// On the way into XML_stream, once it is sure to deliver. The stack grows
// down, so a listed frame at or below this one belongs to a call that is
// over and never returned; on this record, that leaves its file and depth
// wrong. Returns the place of the new frame, for leaveStream.
inline int32_t enterStream(const XMLmin *record, const FILE *file, uintptr_t at) {
    StreamFrames &list = streamFrames;
    while (at != 0 && list.count > 0 && list.frames[list.count - 1].at <= at) {
        if (list.frames[--list.count].record == record) leftCallback();
    }
    if (list.count == static_cast<int32_t>(sizeof list.frames / sizeof list.frames[0])) return -1;
    list.frames[list.count] = {record, file, at};
    return list.count++;
}

// On the way out of that XML_stream: its frame goes, and so does every frame
// listed after it, whose calls it outlives.
inline void leaveStream(int32_t place) {
    if (place >= 0 && place < streamFrames.count) streamFrames.count = place;
}

// nul_XMLmin: a frame of the record still listed while file holds its lent
// stream means that nul_XMLmin would close the caller's stream, which the
// caller closes again. A caller that repaired the record goes on, and the
// record's frames stay in their places, unowned, for the calls that list
// frames after them.
inline void forgetStreams(const XMLmin *record) {
    StreamFrames &list = streamFrames;
    for (int32_t i = 0; i < list.count; ++i) {
        StreamFrames::Frame &frame = list.frames[i];
        if (frame.record != record) continue;
        if (record->file != nullptr && record->file == frame.file) leftCallback();
        frame.record = nullptr;
    }
}

#endif

} // namespace xmlmin

#endif
