// A block of input bytes and the few questions the scanners ask of it. Each
// instruction set has its own body, chosen here once, so that the scanners
// read the same on every machine. Shared by the reader's own sources only;
// never installed.
//
// Terms, as the scanners' comments use them:
//   block      Block::size input bytes (WideBlock::size for the wide block),
//              loaded at once; lane i is the byte at offset i.
//   mask       one flag per lane (LaneMask). A scanner asks which lanes are set,
//              never how they are stored.
//   byte set   up to eight bytes known when compiling (ByteSet): Bytes<...>
//              lists them, Class<...> (byte_classes.h) takes a class's.
//   exact question      a mask of exactly the lanes that hold a byte of a set:
//              eq, atMost, anyOf.
//   candidate question  a mask of every lane that holds a byte of a set and
//              perhaps of others ("may hold": mayHoldAnyOf, mayLanesOf). A
//              scan looks at the byte of a candidate before it acts on it.
//   body       the code of one instruction set behind BasicBlock: SSE2, NEON
//              or SWAR (SIMD within a register: one 64-bit word).
//   event      a byte that a rule of a scan looks at in the state the scan is
//              in, such as a quote, a ">" or a line break.
//   run        the bytes a scan stores as they come, from one event to the
//              next; a Run (tag_runs.h) says where it stopped.
//
// A body provides kSize; Mask, a LaneMask; Lanes, a question's lanes before
// they become a mask (|, &, mask()); load(p) and store(out); and the exact
// questions equal(c), equalOred(c, bits) (the bytes that equal c once ORed
// with bits) and atMost(c). kCandidatesCheaper says whether candidate
// questions take fewer instructions than exact ones; a body where they do
// also provides Candidates (with |), mayEqual(c), mayEqualOred(c, bits),
// mayBeBelow(n), mask(Candidates) and mayLanes(c), and the scans there go
// from event to event.
#ifndef XMLMIN_BLOCK_H
#define XMLMIN_BLOCK_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <type_traits>
#include <utility>

#include "platform.h"

// SSE2 is part of every x86-64 processor and NEON of every 64-bit ARM one;
// everything else, and any build with XMLMIN_NO_SIMD, takes the SWAR body.
#if defined(XMLMIN_NO_SIMD)
#define XMLMIN_BLOCK_SWAR
#elif defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define XMLMIN_BLOCK_SSE2
#include <emmintrin.h>
#elif (defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) &&                   \
       __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ||                                               \
    defined(_M_ARM64)
#define XMLMIN_BLOCK_NEON
#include <arm_neon.h>
#else
#define XMLMIN_BLOCK_SWAR
#endif

namespace xmlmin {

// bit, repeated every laneBits bits for lanes lanes.
template <typename Bits> constexpr Bits everyLane(Bits bit, unsigned lanes, unsigned laneBits) {
    Bits all = 0;
    for (unsigned i = 0; i < lanes; ++i) all = static_cast<Bits>(all | (bit << (i * laneBits)));
    return all;
}

// The lanes of a block as the bits of one integer: lane i owns the bits from
// i * LaneBits up, and Flags says which of them a set lane sets. Each body
// takes the layout its instructions give cheapest: one bit per lane from
// SSE2, four from NEON, the top bit of each byte from SWAR. Every question
// below is about lanes, so a scanner never sees the layout.
template <typename Bits, unsigned Lanes, unsigned LaneBits, Bits Flags> class LaneMask {
  public:
    static constexpr unsigned kLanes = Lanes;

    constexpr LaneMask() = default;
    constexpr explicit LaneMask(Bits bits) : bits_(bits) {}

    static constexpr LaneMask all() { return LaneMask(Flags); }
    // Lanes 0 to n - 1, for n up to kLanes.
    static constexpr LaneMask firstLanes(unsigned n) {
        return LaneMask(n >= Lanes ? Flags : ((Bits{1} << (n * LaneBits)) - Bits{1}) & Flags);
    }
    // Lanes n and above, for n up to kLanes.
    static constexpr LaneMask fromLane(unsigned n) { return ~firstLanes(n); }

    bool none() const { return bits_ == 0; }
    bool any() const { return bits_ != 0; }
    bool has(unsigned lane) const { return ((bits_ >> (lane * LaneBits)) & kLaneZero) != 0; }
    // The first set lane; the mask must not be empty.
    unsigned first() const { return lowestSetBit(bits_) / LaneBits; }

    // The lanes before the first set lane: all of them when none is set.
    LaneMask before() const { return LaneMask((lowest() - Bits{1}) & Flags); }
    // The lanes after the first set lane: none when none is set.
    LaneMask after() const { return LaneMask(~((lowest() << LaneBits) - Bits{1}) & Flags); }
    // True when an odd number of lanes are set.
    bool oddCount() const { return oddBitCount(uint64_t{bits_ & kOnePerLane}) != 0; }
    // Every lane moved up by one; the last one drops out.
    LaneMask shiftedUp() const { return LaneMask((bits_ << LaneBits) & Flags); }

    // Lane i of the result is set when an odd number of lanes 0 to i are:
    // doubling shifts add up every lane below, as a running sum would.
    LaneMask prefixParity() const {
        Bits x = bits_;
        x ^= x << LaneBits;
        x ^= x << (2 * LaneBits);
        x ^= x << (4 * LaneBits);
        if constexpr (Lanes > 8) x ^= x << (8 * LaneBits);
        if constexpr (Lanes > 16) x ^= x << (16 * LaneBits);
        return LaneMask(x & Flags);
    }

    friend LaneMask operator|(LaneMask a, LaneMask b) { return LaneMask(a.bits_ | b.bits_); }
    friend LaneMask operator&(LaneMask a, LaneMask b) { return LaneMask(a.bits_ & b.bits_); }
    friend LaneMask operator^(LaneMask a, LaneMask b) { return LaneMask(a.bits_ ^ b.bits_); }
    friend constexpr LaneMask operator~(LaneMask a) { return LaneMask(~a.bits_ & Flags); }

    // Two kinds of run, each opened and closed by the set lanes of its own
    // kind's mask, as the quoted runs of two quote characters are: which one
    // is open at each lane of a block, decided without a branch on the
    // lanes. Each kind's prefix parity marks the lanes inside its runs, which
    // is right while no lane of one kind falls inside a run of the other (the
    // runs cross). A run open before the block flips lane 0 first, which then
    // flips every lane. Masks of 16 bits take both kinds in one 64-bit word,
    // far enough apart that the parity of the one below spills nothing into
    // the other.
    class TwoRuns {
        // Where the masks are 16 bits, first_ holds both kinds, the second
        // from bit 32 (kSecond), and second_ is unused.
        static constexpr bool kPacked = Lanes * LaneBits <= 16 && sizeof(Bits) <= 4;
        using Word = std::conditional_t<kPacked, uint64_t, Bits>;
        static constexpr unsigned kSecond = kPacked ? 32 : 0;

      public:
        // which: 0 when no run is open, 1 when one of the first kind is, 2
        // when one of the second kind is.
        explicit TwoRuns(unsigned which)
            : first_((which == 1 ? Word{kLaneZero} : 0) |
                     (kPacked && which == 2 ? Word{kLaneZero} << kSecond : 0)),
              second_(!kPacked && which == 2 ? Word{kLaneZero} : 0) {}
        unsigned which() const { return whichAt(first_, second_, 0); }

        // The runs through a block whose lanes of each kind are first and second.
        class Through {
          public:
            bool crossed() const { return crossed_; }
            // The lanes inside a run of either kind: those of a run's
            // closing lane are not, those of its opening lane are.
            LaneMask inside() const {
                return LaneMask(
                    static_cast<Bits>(first_ | (kPacked ? first_ : second_) >> kSecond) & Flags);
            }
            // Which run is open at a lane (as in TwoRuns), when none crossed.
            unsigned whichAt(unsigned lane) const {
                return TwoRuns::whichAt(first_, second_, lane);
            }

          private:
            friend TwoRuns;
            Word first_ = 0, second_ = 0; // as in TwoRuns
            bool crossed_ = false;
        };
        Through through(LaneMask first, LaneMask second) const {
            Through runs;
            if constexpr (kPacked) {
                const Word both = Word{first.bits_} | Word{second.bits_} << kSecond;
                runs.first_ = parity(both ^ first_);
                runs.second_ = 0;
                runs.crossed_ = (runs.first_ & (both << kSecond | both >> kSecond)) != 0;
            } else {
                runs.first_ = parity(first.bits_ ^ first_);
                runs.second_ = parity(second.bits_ ^ second_);
                runs.crossed_ = ((runs.first_ & second.bits_) | (runs.second_ & first.bits_)) != 0;
            }
            return runs;
        }
        // Takes the runs open after the last lane of a block that none crossed.
        void pass(const Through &runs) {
            constexpr unsigned last = (Lanes - 1) * LaneBits;
            if constexpr (kPacked) {
                first_ = runs.first_ >> last & (Word{kLaneZero} << kSecond | kLaneZero);
            } else {
                first_ = runs.first_ >> last & kLaneZero;
                second_ = runs.second_ >> last & kLaneZero;
            }
        }

      private:
        // The prefix parity of every lane, unmasked.
        static Word parity(Word x) {
            x ^= x << LaneBits;
            x ^= x << (2 * LaneBits);
            x ^= x << (4 * LaneBits);
            if constexpr (Lanes > 8) x ^= x << (8 * LaneBits);
            if constexpr (Lanes > 16) x ^= x << (16 * LaneBits);
            return x;
        }
        static unsigned whichAt(Word first, Word second, unsigned lane) {
            const unsigned at = lane * LaneBits;
            return ((first >> at & kLaneZero) != 0 ? 1u : 0u) |
                   (((kPacked ? first : second) >> (at + kSecond) & kLaneZero) != 0 ? 2u : 0u);
        }

        // Each lane 0 flag says whether a run of that kind is open.
        Word first_, second_;
    };

  private:
    static_assert(Lanes >= 8 && Lanes <= 32 && size_t{Lanes} * LaneBits <= sizeof(Bits) * 8,
                  "a mask holds every lane of a block");
    static constexpr Bits kLaneZero = Flags & ((Bits{1} << LaneBits) - Bits{1});
    // One bit of each lane: the lowest bit of kLaneZero, repeated.
    static constexpr Bits kOnePerLane =
        everyLane(kLaneZero & (Bits{0} - kLaneZero), Lanes, LaneBits);

    Bits lowest() const { return bits_ & (Bits{0} - bits_); }

    Bits bits_ = 0;
};

#if defined(XMLMIN_BLOCK_SSE2)

namespace body {

// N registers to a block. The wide block takes two: a tag or a line of text
// mostly fits one, and what the scanners decide per block is then decided
// once per 32 bytes.
template <unsigned N> struct Vector {
    static constexpr ptrdiff_t kSize = ptrdiff_t{16} * ptrdiff_t{N};
    using Mask = LaneMask<uint32_t, 16 * N, 1, (N == 1 ? 0xFFFFu : 0xFFFFFFFFu)>;

    struct Lanes { // 0xFF in each matching byte
        __m128i v[N];
        friend Lanes operator|(Lanes a, Lanes b) {
            Lanes out;
            for (size_t i = 0; i < N; ++i) out.v[i] = _mm_or_si128(a.v[i], b.v[i]);
            return out;
        }
        friend Lanes operator&(Lanes a, Lanes b) {
            Lanes out;
            for (size_t i = 0; i < N; ++i) out.v[i] = _mm_and_si128(a.v[i], b.v[i]);
            return out;
        }
        Mask mask() const {
            uint32_t bits = 0;
            for (size_t i = 0; i < N; ++i)
                bits |= static_cast<uint32_t>(_mm_movemask_epi8(v[i])) << (16 * i);
            return Mask(bits);
        }
    };

    static constexpr bool kCandidatesCheaper = false;

    static Vector load(const unsigned char *p) {
        Vector out;
        for (size_t i = 0; i < N; ++i)
            out.v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
        return out;
    }
    void store(char *out) const {
        for (size_t i = 0; i < N; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * i), v[i]);
    }
    Lanes equal(unsigned char c) const {
        const __m128i value = _mm_set1_epi8(static_cast<char>(c));
        Lanes out;
        for (size_t i = 0; i < N; ++i) out.v[i] = _mm_cmpeq_epi8(v[i], value);
        return out;
    }
    Lanes equalOred(unsigned char c, unsigned char bits) const {
        const __m128i value = _mm_set1_epi8(static_cast<char>(c));
        const __m128i ored = _mm_set1_epi8(static_cast<char>(bits));
        Lanes out;
        for (size_t i = 0; i < N; ++i) out.v[i] = _mm_cmpeq_epi8(_mm_or_si128(v[i], ored), value);
        return out;
    }
    Lanes atMost(unsigned char c) const {
        const __m128i most = _mm_set1_epi8(static_cast<char>(c));
        Lanes out;
        for (size_t i = 0; i < N; ++i) out.v[i] = _mm_cmpeq_epi8(_mm_min_epu8(v[i], most), v[i]);
        return out;
    }

    __m128i v[N];
};

using Narrow = Vector<1>;
using Wide = Vector<2>;

} // namespace body

#elif defined(XMLMIN_BLOCK_NEON)

namespace body {

struct Neon {
    static constexpr ptrdiff_t kSize = 16;
    using Mask = LaneMask<uint64_t, 16, 4, ~uint64_t{0}>;

    struct Lanes { // 0xFF in each matching byte
        uint8x16_t v;
        friend Lanes operator|(Lanes a, Lanes b) { return {vorrq_u8(a.v, b.v)}; }
        friend Lanes operator&(Lanes a, Lanes b) { return {vandq_u8(a.v, b.v)}; }
        // NEON has no byte mask instruction. Shifting each 16-bit pair right by
        // four and keeping its low byte takes the high half of the even byte and
        // the low half of the odd one: four bits per lane, in one instruction.
        Mask mask() const {
            const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(v), 4);
            return Mask(vget_lane_u64(vreinterpret_u64_u8(nibbles), 0));
        }
    };

    static constexpr bool kCandidatesCheaper = false;

    static Neon load(const unsigned char *p) { return {vld1q_u8(p)}; }
    void store(char *out) const { vst1q_u8(reinterpret_cast<uint8_t *>(out), v); }
    Lanes equal(unsigned char c) const { return {vceqq_u8(v, vdupq_n_u8(c))}; }
    Lanes equalOred(unsigned char c, unsigned char bits) const {
        return {vceqq_u8(vorrq_u8(v, vdupq_n_u8(bits)), vdupq_n_u8(c))};
    }
    Lanes atMost(unsigned char c) const { return {vcleq_u8(v, vdupq_n_u8(c))}; }

    uint8x16_t v;
};

// Four bits per lane fill a 64-bit mask with sixteen lanes, so the wide
// block is the narrow one.
using Narrow = Neon;
using Wide = Neon;

} // namespace body

#else // SWAR

namespace body {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHigh = 0x8080808080808080u;
constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;

// The top bit of each byte of x that is 0. Adding 0x7F to the low seven
// bits sets the top bit exactly when they are not all 0, and no sum carries
// out of its byte, so each lane is decided on its own bits alone.
inline uint64_t zeroLanes(uint64_t x) { return ~(((x & kLow) + kLow) | x) & kHigh; }

// Lane i is byte i in memory and bits 8i to 8i + 7 in the word.
inline uint64_t lanesInOrder(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(word);
#else
    return word;
#endif
}

struct Swar {
    static constexpr ptrdiff_t kSize = 8;
    using Mask = LaneMask<uint64_t, 8, 8, kHigh>;

    struct Lanes { // the top bit of each matching byte
        uint64_t v;
        friend Lanes operator|(Lanes a, Lanes b) { return {a.v | b.v}; }
        friend Lanes operator&(Lanes a, Lanes b) { return {a.v & b.v}; }
        Mask mask() const { return Mask(v); }
    };

    static Swar load(const unsigned char *p) {
        uint64_t word;
        memcpy(&word, p, sizeof word);
        return {lanesInOrder(word)};
    }
    void store(char *out) const {
        const uint64_t word = lanesInOrder(v);
        memcpy(out, &word, sizeof word);
    }
    Lanes equal(unsigned char c) const { return {zeroLanes(v ^ (kOnes * uint64_t{c}))}; }
    Lanes equalOred(unsigned char c, unsigned char bits) const {
        return {zeroLanes((v | (kOnes * uint64_t{bits})) ^ (kOnes * uint64_t{c}))};
    }
    // For c below 0x80: a byte is at most c when its top bit is clear and
    // adding 0x7F - c to it carries nothing into that bit.
    Lanes atMost(unsigned char c) const {
        return {~(((v & kLow) + kOnes * uint64_t{0x7Fu - c}) | v) & kHigh};
    }

    // Candidates of c below 0x80: x - 1, for each byte of x = v ^ c, sets the
    // top bit of each 0 byte of x and of the bytes above that its borrow
    // reaches. x = 01 00 01 05 (lane 0 first) gives 00 FF FF 03: lanes 1 and 2
    // for a c in lane 1. mask() drops the bytes of v from 0x80 up, which are never c.
    static constexpr bool kCandidatesCheaper = true;
    struct Candidates { // top bits that mask() has still to clear
        uint64_t v;
        friend Candidates operator|(Candidates a, Candidates b) { return {a.v | b.v}; }
    };
    Candidates mayEqual(unsigned char c) const { return {(v ^ (kOnes * uint64_t{c})) - kOnes}; }
    Candidates mayEqualOred(unsigned char c, unsigned char bits) const {
        return {((v | (kOnes * uint64_t{bits})) ^ (kOnes * uint64_t{c})) - kOnes};
    }
    // Candidates of the bytes below n (at most 0x80), by the same borrow.
    Candidates mayBeBelow(unsigned char n) const { return {v - kOnes * uint64_t{n}}; }
    Mask mask(Candidates c) const { return Mask(c.v & ~v & kHigh); }
    // Candidates of c in bytes of any value, as Lanes: ~x drops the bytes of
    // x from 0x80 up, as mask() drops those of v. Questions about two blocks
    // combine these with & as well as |.
    Lanes mayLanes(unsigned char c) const {
        const uint64_t x = v ^ (kOnes * uint64_t{c});
        return {(x - kOnes) & ~x & kHigh};
    }

    uint64_t v;
};

// The top bits of one word are all the mask holds, so the wide block is the
// narrow one.
using Narrow = Swar;
using Wide = Swar;

} // namespace body

#endif

// A byte set, in the order its bytes are given. More than kMost bytes do
// not compile: the store falls outside the array.
class ByteSet {
  public:
    static constexpr unsigned kMost = 8;

    constexpr ByteSet() = default;
    constexpr ByteSet(std::initializer_list<unsigned char> bytes) {
        for (const unsigned char c : bytes) add(c);
    }
    constexpr void add(unsigned char c) { bytes_[count_++] = c; }

    constexpr unsigned count() const { return count_; }
    constexpr unsigned char operator[](unsigned i) const { return bytes_[i]; }
    // One past the highest byte; 0 for no bytes.
    constexpr unsigned limit() const {
        unsigned limit = 0;
        for (unsigned i = 0; i < count_; ++i)
            if (bytes_[i] >= limit) limit = bytes_[i] + 1u;
        return limit;
    }
    // The control characters (the bytes below 0x20), or the others.
    constexpr ByteSet controls() const { return part(true); }
    constexpr ByteSet others() const { return part(false); }

    // The comparisons that test for the set, as few as can be: bytes that
    // differ in one bit alone share one. "<" (0x3C) and ">" (0x3E) differ in
    // 0x02 only, and a byte ORed with 0x02 is 0x3E just when it is one of them.
    struct Comparison {
        unsigned char value; // what a lane equals, once ORed with bits
        unsigned char bits;
    };
    constexpr unsigned comparisons() const {
        Comparison unused{};
        return plan(kMost, unused);
    }
    constexpr Comparison comparison(unsigned n) const {
        Comparison found{};
        plan(n, found);
        return found;
    }

  private:
    constexpr ByteSet part(bool controls) const {
        ByteSet part;
        for (unsigned i = 0; i < count_; ++i)
            if ((bytes_[i] < 0x20) == controls) part.add(bytes_[i]);
        return part;
    }
    // Pairs each byte with the first later one that differs from it in one
    // bit; returns how many comparisons that makes and stores the n-th.
    constexpr unsigned plan(unsigned n, Comparison &found) const {
        bool paired[kMost] = {};
        unsigned made = 0;
        for (unsigned i = 0; i < count_; ++i) {
            if (paired[i]) continue;
            unsigned bits = 0;
            for (unsigned j = i + 1; j < count_ && bits == 0; ++j) {
                const unsigned d = bytes_[i] ^ bytes_[j];
                if (!paired[j] && d != 0 && (d & (d - 1)) == 0) {
                    paired[j] = true;
                    bits = d;
                }
            }
            if (made++ == n)
                found = {static_cast<unsigned char>(bytes_[i] | bits),
                         static_cast<unsigned char>(bits)};
        }
        return made;
    }

    unsigned char bytes_[kMost] = {};
    unsigned count_ = 0;
};

template <unsigned char... B> inline constexpr ByteSet Bytes = {B...};
template <const ByteSet &Set> inline constexpr ByteSet kControlsOf = Set.controls();
template <const ByteSet &Set> inline constexpr ByteSet kOthersOf = Set.others();

// A block of input bytes: Body is one of the bodies above.
template <class Body> class BasicBlock {
  public:
    static constexpr ptrdiff_t size = Body::kSize;
    static constexpr bool kCandidatesCheaper = Body::kCandidatesCheaper;
    using Mask = typename Body::Mask;
    // The lanes of exact questions before they become a mask: a search that
    // wants a combination of them combines them with & and | and makes one
    // mask of the result.
    using Lanes = typename Body::Lanes;

    static BasicBlock load(const unsigned char *p) { return BasicBlock(Body::load(p)); }
    static BasicBlock load(const char *p) {
        return load(reinterpret_cast<const unsigned char *>(p));
    }
    void storeTo(char *out) const { bytes_.store(out); }

    // Exact questions: c; a byte of at most c (below 0x80); a byte of Set.
    Mask eq(unsigned char c) const { return bytes_.equal(c).mask(); }
    Mask atMost(unsigned char c) const { return bytes_.atMost(c).mask(); }
    template <const ByteSet &Set> Mask anyOf() const {
        static_assert(Set.count() >= 1, "a byte to look for");
        if constexpr (kCandidatesCheaper && kControlsOf<Set>.count() >= 2) {
            // Most blocks hold none of the set: one candidate question for
            // all its control characters first.
            if constexpr (kOthersOf<Set>.count() == 0) {
                if (bytes_.mask(bytes_.mayBeBelow(kControlsOf<Set>.limit())).none()) return Mask();
                return ask<Question::Exact, kControlsOf<Set>>().mask();
            } else {
                const Lanes others = ask<Question::Exact, kOthersOf<Set>>();
                if (bytes_.mask(bytes_.mayBeBelow(kControlsOf<Set>.limit())).none() &&
                    others.mask().none())
                    return Mask();
                return (ask<Question::Exact, kControlsOf<Set>>() | others).mask();
            }
        } else {
            return ask<Question::Exact, Set>().mask();
        }
    }
    Lanes lanesOf(unsigned char c) const { return bytes_.equal(c); }
    Lanes lanesAtMost(unsigned char c) const { return bytes_.atMost(c); }

    // Candidate questions, exact where they are not cheaper: a byte of Set
    // (below 0x80), of Set or c, and c as lanes.
    template <const ByteSet &Set> Mask mayHoldAnyOf() const {
        if constexpr (kCandidatesCheaper) {
            return bytes_.mask(candidatesOf<Set>());
        } else {
            return anyOf<Set>();
        }
    }
    template <const ByteSet &Set> Mask mayHoldAnyOf(unsigned char c) const {
        if constexpr (kCandidatesCheaper) {
            return bytes_.mask(candidatesOf<Set>() | bytes_.mayEqual(c));
        } else {
            return (ask<Question::Exact, Set>() | bytes_.equal(c)).mask();
        }
    }
    auto mayLanesOf(unsigned char c) const {
        if constexpr (kCandidatesCheaper) {
            return bytes_.mayLanes(c);
        } else {
            return bytes_.equal(c);
        }
    }

  private:
    explicit BasicBlock(Body bytes) : bytes_(bytes) {}

    // The set's comparisons, ORed: one template for both kinds of question.
    enum class Question { Exact, Candidate };
    template <Question Q, unsigned char Value, unsigned char Bits> auto compare() const {
        if constexpr (Q == Question::Exact) {
            if constexpr (Bits == 0) {
                return bytes_.equal(Value);
            } else {
                return bytes_.equalOred(Value, Bits);
            }
        } else if constexpr (Bits == 0) {
            return bytes_.mayEqual(Value);
        } else {
            return bytes_.mayEqualOred(Value, Bits);
        }
    }
    template <Question Q, const ByteSet &Set, size_t... I>
    auto compareAll(std::index_sequence<I...>) const {
        return (compare<Q, Set.comparison(I).value, Set.comparison(I).bits>() | ...);
    }
    template <Question Q, const ByteSet &Set> auto ask() const {
        return compareAll<Q, Set>(std::make_index_sequence<Set.comparisons()>{});
    }

    // The candidates of Set: its control characters together, as the bytes
    // below the highest of them, and each other byte (or pair) alone.
    template <const ByteSet &Set> auto candidatesOf() const {
        static_assert(Set.limit() <= 0x80, "bytes below 0x80");
        if constexpr (kControlsOf<Set>.count() < 2) {
            return ask<Question::Candidate, Set>();
        } else if constexpr (kOthersOf<Set>.count() == 0) {
            return bytes_.mayBeBelow(kControlsOf<Set>.limit());
        } else {
            return bytes_.mayBeBelow(kControlsOf<Set>.limit()) |
                   ask<Question::Candidate, kOthersOf<Set>>();
        }
    }

    Body bytes_;
};

// The block of one register, for searches that mostly end within a few bytes,
// and the wide block, for the runs of tags and texts that mostly do not.
using Block = BasicBlock<body::Narrow>;
using WideBlock = BasicBlock<body::Wide>;
using Mask = Block::Mask;
using WideMask = WideBlock::Mask;

// Stores whole blocks of the type B from p to out, for as long as one begins
// at or before last and question(block) sets no lane in it, and moves out as
// far as p goes. Returns the first lane it sets, or past last; the caller
// looks at the byte there, as a candidate question may set other lanes.
template <class B, class Question>
XMLMIN_ALWAYS_INLINE const unsigned char *
copyUntil(const unsigned char *p, const unsigned char *last, char *&out, Question question) {
    for (; p <= last; p += B::size, out += B::size) {
        const B block = B::load(p);
        block.storeTo(out);
        const typename B::Mask lanes = question(block);
        if (lanes.any()) {
            out += lanes.first();
            return p + lanes.first();
        }
    }
    return p;
}

} // namespace xmlmin

#endif
