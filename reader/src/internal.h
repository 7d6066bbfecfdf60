// Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_INTERNAL_H
#define XMLMIN_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "input.h"
#include "platform.h"
#include "xmlmin.h"

// SSE2 is part of every x86-64 processor; elsewhere the scanners copy runs of
// plain bytes one at a time.
#if defined(__SSE2__) && !defined(XMLMIN_NO_SIMD)
#define XMLMIN_SIMD 1
#include <emmintrin.h>
#else
#define XMLMIN_SIMD 0
#endif

namespace xmlmin {

#if XMLMIN_SIMD
inline void storeBlock(char *out, const unsigned char *p) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}
#endif

constexpr int32_t kMaxBufSize = 32768; // every index of buf fits a 16-bit span
constexpr int32_t kTagCapacity = 64;   // sizeof XMLmin::tag

// Bytes of buf and of text spans compare as unsigned values.
inline unsigned byteAt(const char *text, int32_t i) { return static_cast<unsigned char>(text[i]); }

// The two halves of an attribute span.
inline int32_t spanStart(int32_t span) {
    return static_cast<int16_t>(static_cast<uint32_t>(span) >> 16);
}
inline int32_t spanLength(int32_t span) {
    return static_cast<int32_t>(static_cast<uint32_t>(span) & 0xFFFFu);
}

// Ends the process when a tag does not fit buf.
[[noreturn]] void textOverflow();

// The text scanner, run again while a text keeps filling buf, so that a long
// text arrives in chunks and the next tag is still read as a tag.
int32_t scanWholeText(XMLmin *record);

} // namespace xmlmin

#endif
