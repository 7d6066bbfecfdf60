// Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_INTERNAL_H
#define XMLMIN_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "xmlmin.h"

// The library is built with hidden visibility; only the public names carry this.
#if defined(_WIN32)
#define XMLMIN_API
#else
#define XMLMIN_API __attribute__((visibility("default")))
#endif

// With the GNU C library the reader takes bytes straight from the stream's own
// buffer, exactly as getc_unlocked does, but keeps the window in locals so it
// stays in registers while bytes are stored into buf. Defining
// XMLMIN_PORTABLE_INPUT selects plain getc_unlocked on any C library.
#if defined(__GLIBC__) && !defined(XMLMIN_PORTABLE_INPUT)
#define XMLMIN_STREAM_BUFFER 1
#else
#define XMLMIN_STREAM_BUFFER 0
#endif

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

// A scanner's view of the record's stream for the length of one scan. The
// stream must stand exactly where byte-at-a-time reading leaves it whenever
// anyone else may look at it, so a scan calls release() before it calls the
// callback and before it returns.
class Input {
  public:
    explicit Input(FILE *file) : file_(file) { acquire(); }

    // The next byte as 0..255, or EOF at the end of input or on a read error.
    int next() {
#if XMLMIN_STREAM_BUFFER
        if (cur_ < end_) return *cur_++;
        return refill();
#else
        return getc_unlocked(file_);
#endif
    }

    // True when the next byte is waiting in the stream's buffer and is not c.
    bool peekIsNot(unsigned char c) const { return cur_ < end_ && *cur_ != c; }

    // Bytes that can be taken without a refill, and taking them.
    const unsigned char *window() const { return cur_; }
    const unsigned char *windowEnd() const { return end_; }
    void advance(const unsigned char *to) { cur_ = to; }

    void release() {
#if XMLMIN_STREAM_BUFFER
        file_->_IO_read_ptr = reinterpret_cast<char *>(const_cast<unsigned char *>(cur_));
#endif
    }

  private:
    void acquire() {
#if XMLMIN_STREAM_BUFFER
        cur_ = reinterpret_cast<const unsigned char *>(file_->_IO_read_ptr);
        end_ = reinterpret_cast<const unsigned char *>(file_->_IO_read_end);
#endif
    }
    int refill() {
        release();
        int c = getc_unlocked(file_);
        acquire();
        return c;
    }

    FILE *file_;
    const unsigned char *cur_ = nullptr;
    const unsigned char *end_ = nullptr;
};

// Ends the process when a tag does not fit buf.
[[noreturn]] void textOverflow();

// The text scanner, run again while a text keeps filling buf, so that a long
// text arrives in chunks and the next tag is still read as a tag.
int32_t scanWholeText(XMLmin *record);

} // namespace xmlmin

#endif
