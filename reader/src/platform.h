// What differs between compilers and C libraries, behind one small set of
// names, so that the scanners read the same on every platform. Shared by the
// reader's own sources only; never installed.
#ifndef XMLMIN_PLATFORM_H
#define XMLMIN_PLATFORM_H

#include <float.h>
#include <stdint.h>
#include <stdio.h>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// The library is built with hidden visibility; only the public names carry
// this. A Windows DLL exports them instead.
#if defined(_WIN32)
#if defined(XMLMIN_SHARED)
#define XMLMIN_API __declspec(dllexport)
#else
#define XMLMIN_API
#endif
#elif defined(__GNUC__)
#define XMLMIN_API __attribute__((visibility("default")))
#else
#define XMLMIN_API
#endif

// Inlining hints for the few places where measurements showed they pay.
// XMLMIN_RARE marks the paths that most items never take (the byte-at-a-time
// rules, blocks with quotes of both kinds, a tag too long): kept out of line
// and out of the way, so that the item loop they hang off keeps its
// registers for the common path. XMLMIN_UNREACHABLE() tells the compiler a
// case never happens, where that spares the hot path a test.
#if defined(_MSC_VER) && !defined(__clang__)
#define XMLMIN_ALWAYS_INLINE __forceinline
#define XMLMIN_NOINLINE __declspec(noinline)
#define XMLMIN_RARE __declspec(noinline)
#define XMLMIN_UNREACHABLE() __assume(0)
#elif defined(__GNUC__)
#define XMLMIN_ALWAYS_INLINE inline __attribute__((always_inline))
#define XMLMIN_NOINLINE __attribute__((noinline))
#define XMLMIN_RARE __attribute__((noinline, cold))
#define XMLMIN_UNREACHABLE() __builtin_unreachable()
#else
#define XMLMIN_ALWAYS_INLINE inline
#define XMLMIN_NOINLINE
#define XMLMIN_RARE
#define XMLMIN_UNREACHABLE() ((void)0)
#endif

// The reader's checks of its own invariants, as assertions: in unoptimised
// builds that leave NDEBUG unset (the dev and sanitizer builds), never in an
// optimised one, so that sources compiled with -O2 alone pay nothing for them.
#if !defined(NDEBUG) && (defined(_DEBUG) || (defined(__GNUC__) && !defined(__OPTIMIZE__)))
#define XMLMIN_CHECKED 1
#else
#define XMLMIN_CHECKED 0
#endif

namespace xmlmin {

// The index of the lowest set bit; x must not be 0.
inline unsigned lowestSetBit(uint32_t x) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward(&index, x);
    return static_cast<unsigned>(index);
#else
    return static_cast<unsigned>(__builtin_ctz(x));
#endif
}

inline unsigned lowestSetBit(uint64_t x) {
#if defined(_MSC_VER) && !defined(__clang__) && defined(_M_X64)
    unsigned long index;
    _BitScanForward64(&index, x);
    return static_cast<unsigned>(index);
#elif defined(_MSC_VER) && !defined(__clang__)
    const auto low = static_cast<uint32_t>(x);
    return low != 0 ? lowestSetBit(low) : 32u + lowestSetBit(static_cast<uint32_t>(x >> 32));
#else
    return static_cast<unsigned>(__builtin_ctzll(x));
#endif
}

// 1 when x has an odd number of set bits, else 0.
inline unsigned oddBitCount(uint64_t x) {
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_parityll(x));
#else
    x ^= x >> 32;
    x ^= x >> 16;
    x ^= x >> 8;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return static_cast<unsigned>(x & 1u);
#endif
}

// One lock for a whole document lets every read go unlocked.
inline void lockStream(FILE *file) {
#if defined(_WIN32)
    _lock_file(file);
#else
    flockfile(file);
#endif
}

inline void unlockStream(FILE *file) {
#if defined(_WIN32)
    _unlock_file(file);
#else
    funlockfile(file);
#endif
}

// The next byte as 0..255, or EOF; the caller holds the stream's lock.
inline int readUnlocked(FILE *file) {
#if defined(_WIN32)
    return _getc_nolock(file);
#else
    return getc_unlocked(file);
#endif
}

// Puts back the byte that readUnlocked just gave; the caller holds the lock,
// which every C library takes again for its own. Rare (a carriage return at
// the end of a window), so no unlocked form is worth its spelling.
inline void unreadUnlocked(int c, FILE *file) { ungetc(c, file); }

// A floating-point result rounded to its type. The x87 unit of 32-bit x86
// without SSE2 computes in 80-bit registers (FLT_EVAL_METHOD 2), and C++
// compilers hand a returned double or float to the caller with that excess
// precision, so that it may equal no value of its type at all; a store to
// memory rounds it, as everywhere else the arithmetic itself does.
template <class Real> inline Real rounded(Real value) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 2
    volatile Real stored = value;
    return stored;
#else
    return value;
#endif
}

} // namespace xmlmin

#endif
