// A scanner's view of the record's stream. Shared by the reader's own sources
// only; never installed.
#ifndef XMLMIN_INPUT_H
#define XMLMIN_INPUT_H

#include <assert.h>
#include <stdio.h>

#include "platform.h"

// Where the C library lets a reader look into a read stream's buffer, the
// reader takes bytes straight from it, exactly as getc_unlocked would, but
// keeps the window in locals so it stays in registers while bytes are stored
// into buf; elsewhere every byte is one getc_unlocked call. The choice is the
// preprocessor's alone, so that the sources build as they are:
//  - The GNU C library: its FILE has the buffer's read pointers as public
//    fields. uClibc claims to be glibc 2.2 through __GLIBC__ but has a FILE of
//    its own, so it is told apart by __UCLIBC__.
//  - musl defines no macro of its own, on purpose. It is taken to be the
//    Linux C library that is none of the others known there (glibc, uClibc,
//    Bionic, dietlibc, klibc, newlib) and has <stdio_ext.h>, where it declares
//    __freadptr and __freadptrinc. Bionic's and glibc's <stdio_ext.h> lack
//    them. A C library that this guess takes for musl in error fails to
//    compile, loudly, rather than reading wrongly; XMLMIN_PORTABLE_INPUT then
//    builds the reader for it.
// Defining XMLMIN_PORTABLE_INPUT selects plain unlocked reads on any C library.
#define XMLMIN_INPUT_GETC 0
#define XMLMIN_INPUT_GLIBC 1
#define XMLMIN_INPUT_FREADPTR 2
#if defined(XMLMIN_PORTABLE_INPUT)
#define XMLMIN_INPUT XMLMIN_INPUT_GETC
#elif defined(__GLIBC__) && !defined(__UCLIBC__)
#define XMLMIN_INPUT XMLMIN_INPUT_GLIBC
#elif defined(__linux__) && !defined(__GLIBC__) && !defined(__UCLIBC__) && !defined(__BIONIC__) && \
    !defined(__ANDROID__) && !defined(__dietlibc__) && !defined(__KLIBC__) &&                      \
    !defined(__NEWLIB__) && !defined(_NEWLIB_VERSION) && defined(__has_include)
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#define XMLMIN_INPUT XMLMIN_INPUT_FREADPTR
#endif
#endif
#ifndef XMLMIN_INPUT
#define XMLMIN_INPUT XMLMIN_INPUT_GETC
#endif
#define XMLMIN_STREAM_BUFFER (XMLMIN_INPUT != XMLMIN_INPUT_GETC)

namespace xmlmin {

// The stream for the length of one scan. The stream must stand exactly where
// byte-at-a-time reading leaves it whenever anyone else may look at it: the
// destructor puts it there on every way out of a scan, and a scan calls
// release() itself before it calls the callback, which may read the stream.
// One window per stream: a scan that goes on in another function hands the
// stream over (handOver), which gives the window back first, and the Input
// made from the hand-over takes the stream afresh. Checked builds assert, on
// every release, that the stream's read position has not moved since the
// window was taken.
class Input {
  public:
    // The stream between two scans, with no window on it. Only handOver()
    // makes one, so that no scan takes a window while another holds one.
    class Handover {
        friend class Input;
        explicit Handover(FILE *file) : file_(file) {}
        FILE *file_;
    };

    // No stream yet: reset() takes one.
    Input() : file_(nullptr) {}
    explicit Input(FILE *file) : file_(file) { acquire(); }
    explicit Input(Handover from) : file_(from.file_) { acquire(); }
    ~Input() { release(); }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // The next byte as 0..255, or EOF at the end of input or on a read error.
    int next() {
#if XMLMIN_STREAM_BUFFER
        // The window is empty or lies inside the stream's buffer: the C
        // library keeps its read pointers both null or both in the buffer.
        // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
        if (cur_ < end_) return *cur_++;
        return refill();
#else
        return readUnlocked(file_);
#endif
    }

    // Takes the next byte if it is c and leaves it unread otherwise: the line
    // feed of a CR LF pair, which standard reading takes with the carriage
    // return, so that the pair never splits between two items. Where the
    // window is empty (always, where the C library lends none) the byte is
    // read from the stream and put back.
    void takeIf(unsigned char c) {
        if (cur_ < end_) {
            if (*cur_ == c) ++cur_;
            return;
        }
        const int next = refill();
        if (next != EOF && next != c) putBack(next);
    }

    // True when the next byte is waiting in the stream's buffer and is not c.
    bool peekIsNot(unsigned char c) const { return cur_ < end_ && *cur_ != c; }

    // Bytes that can be taken without a refill, and taking them.
    const unsigned char *window() const { return cur_; }
    const unsigned char *windowEnd() const { return end_; }
    void advance(const unsigned char *to) { cur_ = to; }

    // Takes the window afresh, where a scan goes on after it released the
    // stream for a callback: a document in memory has no stream to read on
    // from, only its window.
    void retake() {
        release();
        acquire();
    }

    // Gives the window back, for the scan that goes on elsewhere.
    Handover handOver() {
        release();
        return Handover(file_);
    }

    // Hands the stream back, and takes file's afresh.
    void reset(FILE *file) {
        release();
        file_ = file;
        acquire();
    }

    // Hands the stream back: the bytes taken so far go to the stream's own
    // count, and the window is dropped, so bytes taken afterwards are read
    // from the stream itself and a second release changes nothing; the
    // stream keeps what a callback read from it.
    void release() {
#if XMLMIN_CHECKED && XMLMIN_STREAM_BUFFER
        assert(cur_ == nullptr || readPosition() == taken_);
#endif
#if XMLMIN_INPUT == XMLMIN_INPUT_GLIBC
        if (cur_ != nullptr)
            file_->_IO_read_ptr = reinterpret_cast<char *>(const_cast<unsigned char *>(cur_));
#elif XMLMIN_INPUT == XMLMIN_INPUT_FREADPTR
        if (cur_ != taken_) __freadptrinc(file_, static_cast<size_t>(cur_ - taken_));
        taken_ = nullptr;
#endif
        cur_ = nullptr;
        end_ = nullptr;
    }

  private:
    void acquire() {
#if XMLMIN_INPUT == XMLMIN_INPUT_GLIBC
        cur_ = reinterpret_cast<const unsigned char *>(file_->_IO_read_ptr);
        end_ = reinterpret_cast<const unsigned char *>(file_->_IO_read_end);
#if XMLMIN_CHECKED
        taken_ = cur_;
#endif
#elif XMLMIN_INPUT == XMLMIN_INPUT_FREADPTR
        // Null, leaving the size unset, when nothing waits in the buffer.
        size_t size = 0;
        const char *p = __freadptr(file_, &size);
        cur_ = reinterpret_cast<const unsigned char *>(p);
        end_ = p != nullptr ? cur_ + size : cur_;
        taken_ = cur_;
#endif
    }
#if XMLMIN_CHECKED && XMLMIN_STREAM_BUFFER
    // Where the stream itself stands in its buffer.
    const unsigned char *readPosition() const {
#if XMLMIN_INPUT == XMLMIN_INPUT_GLIBC
        return reinterpret_cast<const unsigned char *>(file_->_IO_read_ptr);
#else
        size_t size = 0;
        return reinterpret_cast<const unsigned char *>(__freadptr(file_, &size));
#endif
    }
#endif
    int refill() {
        release();
        int c = readUnlocked(file_);
        acquire();
        return c;
    }
    // Un-reads c, the byte refill() just gave.
    void putBack(int c) {
        release();
        unreadUnlocked(c, file_);
        acquire();
    }

    FILE *file_;
    const unsigned char *cur_ = nullptr;
    const unsigned char *end_ = nullptr;
#if XMLMIN_INPUT == XMLMIN_INPUT_FREADPTR || XMLMIN_CHECKED
    const unsigned char *taken_ = nullptr; // where the stream's own position stands
#endif
};

} // namespace xmlmin

#endif
