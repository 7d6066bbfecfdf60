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

namespace xmlmin {

// The unread part of a document held in memory. A scan's window on it is
// the whole of it, so the block paths run on it as on a stream's buffer, and
// a refill at its end is the end of input. The driver that reads from
// memory keeps it on its own stack; every scan's release moves it on.
#if XMLMIN_INPUT == XMLMIN_INPUT_GLIBC
// With the GNU C library it is a FILE of the reader's own, never handed to
// the C library: its read pointers are the window, so a scan reads memory
// through the very code that reads a stream, which pays nothing for it. The
// C library gives every stream it opens its magic number in _flags; this
// one has none, which tells it apart where the window runs dry.
class MemoryWindow {
  public:
    MemoryWindow(const unsigned char *data, size_t size) : file_{} {
        file_._IO_read_ptr = reinterpret_cast<char *>(const_cast<unsigned char *>(data));
        file_._IO_read_end = file_._IO_read_ptr + (data != nullptr ? size : 0);
    }
    const unsigned char *position() const {
        return reinterpret_cast<const unsigned char *>(file_._IO_read_ptr);
    }
    FILE *asStream() { return &file_; }
    static bool holds(const FILE *file) { return file->_flags == 0; }

  private:
    // Never copied and never handed to the C library.
    FILE file_; // NOLINT(cert-fio38-c)
};
#else
class MemoryWindow {
  public:
    MemoryWindow(const unsigned char *data, size_t size)
        : cur(data), end(data != nullptr ? data + size : data) {}
    const unsigned char *position() const { return cur; }

    const unsigned char *cur;
    const unsigned char *end;
};
#endif

// Where a scan's bytes come from: a stream, or a document in memory. Neither
// means the input has ended.
struct Source {
#if XMLMIN_INPUT == XMLMIN_INPUT_GLIBC
    static Source of(FILE *file) { return Source{file}; }
    static Source of(MemoryWindow *memory) {
        return Source{memory != nullptr ? memory->asStream() : nullptr};
    }
    bool ended() const { return file == nullptr; }
#else
    static Source of(FILE *file) { return Source{file, nullptr}; }
    static Source of(MemoryWindow *memory) { return Source{nullptr, memory}; }
    bool ended() const { return file == nullptr && memory == nullptr; }
#endif

    FILE *file;
#if XMLMIN_INPUT != XMLMIN_INPUT_GLIBC
    MemoryWindow *memory;
#endif
};

// The stream for the length of one scan. The stream must stand exactly where
// byte-at-a-time reading leaves it whenever anyone else may look at it: the
// destructor puts it there on every way out of a scan, and a scan calls
// release() itself before it calls the callback, which may read the stream.
// One window per stream: a scan that goes on in another function hands the
// stream over (handOver), which gives the window back first, and the Input
// made from the hand-over takes the stream afresh. Checked builds assert, on
// every release, that the stream's read position has not moved since the
// window was taken. A document in memory is read the same way, through its
// MemoryWindow; the source must not have ended.
class Input {
  public:
    // The stream between two scans, with no window on it. Only handOver()
    // makes one, so that no scan takes a window while another holds one.
    class Handover {
        friend class Input;
        explicit Handover(Source source) : source_(source) {}
        Source source_;
    };

    // No stream yet: reset() takes one.
    Input() : source_{} {}
    explicit Input(Source source) : source_(source) { acquire(); }
    explicit Input(Handover from) : source_(from.source_) { acquire(); }
    // Inlined, as are taking and handing back the window, even on the way
    // out of a callback that throws: one call left out of line takes the
    // Input's address and keeps the window out of registers.
    XMLMIN_ALWAYS_INLINE ~Input() { release(); }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // The next byte as 0..255, or EOF at the end of input or on a read error.
    int next() {
        // The window is empty or lies inside the stream's buffer: the C
        // library keeps its read pointers both null or both in the buffer.
        // Where it lets no one look into them, only memory has a window.
        // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
        if (cur_ < end_) return *cur_++;
        return refill();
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
        const int byte = refill();
        if (byte != EOF && byte != c) putBack(byte);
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
    XMLMIN_ALWAYS_INLINE Handover handOver() {
        release();
        return Handover(source_);
    }

    // Hands the stream back, and takes source's afresh.
    XMLMIN_ALWAYS_INLINE void reset(Source source) {
        release();
        source_ = source;
        acquire();
    }

    // Hands the stream back: the bytes taken so far go to the stream's own
    // count, and the window is dropped, so bytes taken afterwards are read
    // from the stream itself and a second release changes nothing; the
    // stream keeps what a callback read from it. Inlined wherever a window is
    // held, so that the window stays in registers.
    XMLMIN_ALWAYS_INLINE void release() {
#if XMLMIN_CHECKED
        assert(cur_ == nullptr || readPosition() == taken_);
#endif
#if XMLMIN_INPUT == XMLMIN_INPUT_GLIBC
        if (cur_ != nullptr)
            source_.file->_IO_read_ptr =
                reinterpret_cast<char *>(const_cast<unsigned char *>(cur_));
#else
        if (source_.memory != nullptr) {
            if (cur_ != nullptr) source_.memory->cur = cur_;
        }
#if XMLMIN_INPUT == XMLMIN_INPUT_FREADPTR
        else if (cur_ != taken_) {
            __freadptrinc(source_.file, static_cast<size_t>(cur_ - taken_));
        }
        taken_ = nullptr;
#endif
#endif
        cur_ = nullptr;
        end_ = nullptr;
    }

  private:
    XMLMIN_ALWAYS_INLINE void acquire() {
#if XMLMIN_INPUT == XMLMIN_INPUT_GLIBC
        cur_ = reinterpret_cast<const unsigned char *>(source_.file->_IO_read_ptr);
        end_ = reinterpret_cast<const unsigned char *>(source_.file->_IO_read_end);
#else
        if (source_.memory != nullptr) {
            cur_ = source_.memory->cur;
            end_ = source_.memory->end;
        } else {
#if XMLMIN_INPUT == XMLMIN_INPUT_FREADPTR
            // Null, leaving the size unset, when nothing waits in the buffer.
            size_t size = 0;
            const char *p = __freadptr(source_.file, &size);
            cur_ = reinterpret_cast<const unsigned char *>(p);
            end_ = p != nullptr ? cur_ + size : cur_;
#endif
        }
#endif
#if XMLMIN_INPUT == XMLMIN_INPUT_FREADPTR || XMLMIN_CHECKED
        taken_ = cur_;
#endif
    }
#if XMLMIN_CHECKED
    // Where the stream itself stands in its buffer (or in memory).
    const unsigned char *readPosition() const {
#if XMLMIN_INPUT == XMLMIN_INPUT_GLIBC
        return reinterpret_cast<const unsigned char *>(source_.file->_IO_read_ptr);
#else
        if (source_.memory != nullptr) return source_.memory->cur;
#if XMLMIN_INPUT == XMLMIN_INPUT_FREADPTR
        size_t size = 0;
        return reinterpret_cast<const unsigned char *>(__freadptr(source_.file, &size));
#else
        return nullptr; // a stream lends no window here
#endif
#endif
    }
#endif
    // The window is used up. Memory holds nothing beyond it.
    int refill() {
        release();
#if XMLMIN_INPUT == XMLMIN_INPUT_GLIBC
        if (MemoryWindow::holds(source_.file)) return EOF;
#else
        if (source_.memory != nullptr) return EOF;
#endif
        int c = readUnlocked(source_.file);
        acquire();
        return c;
    }
    // Un-reads c, the byte refill() just gave.
    void putBack(int c) {
        release();
        unreadUnlocked(c, source_.file);
        acquire();
    }

    Source source_;
    const unsigned char *cur_ = nullptr;
    const unsigned char *end_ = nullptr;
#if XMLMIN_INPUT == XMLMIN_INPUT_FREADPTR || XMLMIN_CHECKED
    const unsigned char *taken_ = nullptr; // where the stream's own position stands
#endif
};

} // namespace xmlmin

#endif
