// A scanner's view of the record's stream. Shared by the reader's own sources
// only; never installed.
#ifndef XMLMIN_INPUT_H
#define XMLMIN_INPUT_H

#include <stdio.h>

#include "platform.h"

// With the GNU C library the reader takes bytes straight from the stream's own
// buffer, exactly as getc_unlocked does, but keeps the window in locals so it
// stays in registers while bytes are stored into buf. Defining
// XMLMIN_PORTABLE_INPUT selects plain unlocked reads on any C library.
#if defined(__GLIBC__) && !defined(XMLMIN_PORTABLE_INPUT)
#define XMLMIN_STREAM_BUFFER 1
#else
#define XMLMIN_STREAM_BUFFER 0
#endif

namespace xmlmin {

// The stream for the length of one scan. The stream must stand exactly where
// byte-at-a-time reading leaves it whenever anyone else may look at it: the
// destructor puts it there on every way out of a scan, and a scan calls
// release() itself before it calls the callback, which may read the stream.
class Input {
  public:
    explicit Input(FILE *file) : file_(file) { acquire(); }
    ~Input() { release(); }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // The next byte as 0..255, or EOF at the end of input or on a read error.
    int next() {
#if XMLMIN_STREAM_BUFFER
        if (cur_ < end_) return *cur_++;
        return refill();
#else
        return readUnlocked(file_);
#endif
    }

    // True when the next byte is waiting in the stream's buffer and is not c.
    bool peekIsNot(unsigned char c) const { return cur_ < end_ && *cur_ != c; }

    // Bytes that can be taken without a refill, and taking them.
    const unsigned char *window() const { return cur_; }
    const unsigned char *windowEnd() const { return end_; }
    void advance(const unsigned char *to) { cur_ = to; }

    // Hands the stream back. Bytes taken afterwards are read from the stream
    // itself, and a second release changes nothing, so the stream keeps what
    // a callback read from it.
    void release() {
#if XMLMIN_STREAM_BUFFER
        if (cur_ == nullptr) return;
        file_->_IO_read_ptr = reinterpret_cast<char *>(const_cast<unsigned char *>(cur_));
        cur_ = nullptr;
        end_ = nullptr;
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
        int c = readUnlocked(file_);
        acquire();
        return c;
    }

    FILE *file_;
    const unsigned char *cur_ = nullptr;
    const unsigned char *end_ = nullptr;
};

} // namespace xmlmin

#endif
