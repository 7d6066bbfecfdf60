// A block of input bytes and the few questions the scanners ask of it: which
// of its bytes equal a given byte or belong to a set, as a mask with one lane
// per byte. Each instruction set has its own body, chosen here once, so the
// scanners read the same on every machine. Shared by the reader's own sources
// only; never installed.
#ifndef XMLMIN_BLOCK_H
#define XMLMIN_BLOCK_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <utility>

#include "platform.h"

// SSE2 is part of every x86-64 processor and NEON of every 64-bit ARM one;
// everything else, and any build with XMLMIN_NO_SIMD, takes blocks of one
// 64-bit word (SWAR: SIMD within a register).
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

    static constexpr bool kDearComparisons = false;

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

struct Narrow {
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

    static constexpr bool kDearComparisons = false;

    static Narrow load(const unsigned char *p) { return {vld1q_u8(p)}; }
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
using Wide = Narrow;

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

struct Narrow {
    static constexpr ptrdiff_t kSize = 8;
    using Mask = LaneMask<uint64_t, 8, 8, kHigh>;

    struct Lanes { // the top bit of each matching byte
        uint64_t v;
        friend Lanes operator|(Lanes a, Lanes b) { return {a.v | b.v}; }
        friend Lanes operator&(Lanes a, Lanes b) { return {a.v & b.v}; }
        Mask mask() const { return Mask(v); }
    };

    static Narrow load(const unsigned char *p) {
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

    // Each exact comparison costs several instructions here, so a search
    // first asks the cheaper question of which lanes may hold a byte below
    // 0x80: every lane that holds it, and perhaps lanes above one that does.
    // Subtracting 1 from each byte of x = v ^ c sets the top bit of every
    // byte that is 0, and of no other byte below 0x80 unless a borrow comes
    // in from the byte below, which only a 0 byte (or a 1 that a borrow
    // reaches) passes on. Bytes of v from 0x80 up are never c and are
    // dropped at the end, together for several questions. For x (lowest
    // lane first) 01 00 01 05 the difference is 00 FF FF 03, so lanes 1 and
    // 2 are set though only lane 1 is 0: the lowest set lane is always
    // right, and no lane is set when none holds c.
    static constexpr bool kDearComparisons = true;
    struct Candidates { // the top bits before the bytes from 0x80 up are dropped
        uint64_t v;
        friend Candidates operator|(Candidates a, Candidates b) { return {a.v | b.v}; }
    };
    Candidates mayEqual(unsigned char c) const { return {(v ^ (kOnes * uint64_t{c})) - kOnes}; }
    Candidates mayEqualOred(unsigned char c, unsigned char bits) const {
        return {((v | (kOnes * uint64_t{bits})) ^ (kOnes * uint64_t{c})) - kOnes};
    }
    // Bytes below n (at most 0x80): subtracting n from every byte sets the
    // top bit of each byte that is, and the borrow may reach the bytes above.
    Candidates mayBeBelow(unsigned char n) const { return {v - kOnes * uint64_t{n}}; }
    Mask mask(Candidates c) const { return Mask(c.v & ~v & kHigh); }
    // The lanes that may hold c, any byte this time: the top bits of x - 1
    // where x = v ^ c is below 0x80, as the lanes that hold c are. Questions
    // about two blocks combine these with & as well as |.
    Lanes mayLanes(unsigned char c) const {
        const uint64_t x = v ^ (kOnes * uint64_t{c});
        return {(x - kOnes) & ~x & kHigh};
    }

    uint64_t v;
};

// The top bits of one word are all the mask holds, so the wide block is the
// narrow one.
using Wide = Narrow;

} // namespace body

#endif

// How to test a block for a set of bytes with as few comparisons as can be:
// two bytes that differ in one bit alone share one. "<" (0x3C) and ">"
// (0x3E) differ in bit 0x02 only, and a byte ORed with 0x02 equals 0x3E just
// when it is one of the two; no other byte gives 0x3E that way.
struct MatchPlan {
    static constexpr unsigned kMost = 8;
    unsigned char value[kMost] = {}; // what a lane equals, once ORed with bits
    unsigned char bits[kMost] = {};
    unsigned count = 0;
};

template <class Set> constexpr MatchPlan planFor() {
    MatchPlan plan;
    bool paired[Set::count] = {};
    for (unsigned i = 0; i < Set::count; ++i) {
        if (paired[i]) continue;
        const unsigned a = Set::bytes[i];
        unsigned bits = 0;
        for (unsigned j = i + 1; j < Set::count && bits == 0; ++j) {
            const unsigned d = a ^ Set::bytes[j];
            if (!paired[j] && d != 0 && (d & (d - 1)) == 0) {
                paired[j] = true;
                bits = d;
            }
        }
        plan.value[plan.count] = static_cast<unsigned char>(a | bits);
        plan.bits[plan.count] = static_cast<unsigned char>(bits);
        ++plan.count;
    }
    return plan;
}

// A set of bytes named one by one, for Block::anyOf.
template <unsigned char... Set> struct Bytes {
    static constexpr unsigned count = sizeof...(Set);
    static constexpr unsigned char bytes[count] = {Set...};
};

// The control characters of a set (Low: the bytes below 0x20) or the rest of
// it, as a set of their own; limit is one past the highest byte.
struct ByteList {
    unsigned char bytes[MatchPlan::kMost] = {};
    unsigned count = 0;
    unsigned char limit = 0;
};
template <class Set, bool Low> constexpr ByteList partOf() {
    ByteList list;
    for (unsigned i = 0; i < Set::count; ++i) {
        const unsigned char c = Set::bytes[i];
        if ((c < 0x20) != Low) continue;
        list.bytes[list.count++] = c;
        if (c >= list.limit) list.limit = static_cast<unsigned char>(c + 1);
    }
    return list;
}
template <class Set, bool Low> struct PartOf {
    static constexpr ByteList kList = partOf<Set, Low>();
    static constexpr unsigned count = kList.count;
    static constexpr const unsigned char *bytes = kList.bytes;
    static constexpr unsigned char limit = kList.limit;
};

// A block of input bytes: Vector is one of the bodies above.
template <class Vector> class BasicBlock {
  public:
    static constexpr ptrdiff_t size = Vector::kSize;
    // True where an exact mask costs several instructions a comparison, so
    // that a search does better with mayHoldAnyOf and a look at the bytes.
    static constexpr bool kDearComparisons = Vector::kDearComparisons;
    using Mask = typename Vector::Mask;

    static BasicBlock load(const unsigned char *p) { return BasicBlock(Vector::load(p)); }
    static BasicBlock load(const char *p) {
        return load(reinterpret_cast<const unsigned char *>(p));
    }
    void storeTo(char *out) const { bytes_.store(out); }

    // The lanes that hold c.
    Mask eq(unsigned char c) const { return bytes_.equal(c).mask(); }
    // The lanes that hold a byte of at most c (below 0x80).
    Mask atMost(unsigned char c) const { return bytes_.atMost(c).mask(); }
    // The lanes that hold any byte of Set (a type with `bytes` and `count`).
    template <class Set> Mask anyOf() const {
        static_assert(Set::count >= 1 && Set::count <= MatchPlan::kMost, "a small set of bytes");
        using Low = PartOf<Set, true>;
        using High = PartOf<Set, false>;
        if constexpr (Vector::kDearComparisons && Low::count >= 2) {
            // Most blocks hold none of the set: one question for all of its
            // control characters first.
            if constexpr (High::count == 0) {
                if (bytes_.mask(bytes_.mayBeBelow(Low::limit)).none()) return Mask();
                return lanesOfSet<Low>().mask();
            } else {
                const Lanes high = lanesOfSet<High>();
                if (bytes_.mask(bytes_.mayBeBelow(Low::limit)).none() && high.mask().none())
                    return Mask();
                return (lanesOfSet<Low>() | high).mask();
            }
        } else {
            return lanesOfSet<Set>().mask();
        }
    }

    // The lanes that may hold a byte of Set: every lane that holds one, and
    // perhaps lanes that do not, so a search looks at the byte of a lane
    // before it acts on it. Where comparisons are dear this is cheaper than
    // anyOf; elsewhere it is anyOf.
    template <class Set> Mask mayHoldAnyOf() const {
        if constexpr (Vector::kDearComparisons) {
            return bytes_.mask(mayHoldSet<Set>());
        } else {
            return anyOf<Set>();
        }
    }
    // The same for the bytes of Set and c, below 0x80 as they are.
    template <class Set> Mask mayHoldAnyOf(unsigned char c) const {
        if constexpr (Vector::kDearComparisons) {
            return bytes_.mask(mayHoldSet<Set>() | bytes_.mayEqual(c));
        } else {
            return (lanesOfSet<Set>() | bytes_.equal(c)).mask();
        }
    }

    // The lanes that hold c, before they become a mask: a search that wants
    // only a combination of such questions combines them with & and | and
    // makes one mask of the result.
    using Lanes = typename Vector::Lanes;
    Lanes lanesOf(unsigned char c) const { return bytes_.equal(c); }
    // The lanes that hold a byte of at most c (below 0x80), before they
    // become a mask.
    Lanes lanesAtMost(unsigned char c) const { return bytes_.atMost(c); }
    // The lanes that may hold c, as mayHoldAnyOf has them, before they
    // become a mask.
    auto mayLanesOf(unsigned char c) const {
        if constexpr (Vector::kDearComparisons) {
            return bytes_.mayLanes(c);
        } else {
            return bytes_.equal(c);
        }
    }

  private:
    explicit BasicBlock(Vector bytes) : bytes_(bytes) {}

    template <class Set> static constexpr MatchPlan kPlan = planFor<Set>();

    template <unsigned char Value, unsigned char Bits> Lanes lanes() const {
        if constexpr (Bits == 0) {
            return bytes_.equal(Value);
        } else {
            return bytes_.equalOred(Value, Bits);
        }
    }
    template <class Set, size_t... I> Lanes match(std::index_sequence<I...>) const {
        return (lanes<kPlan<Set>.value[I], kPlan<Set>.bits[I]>() | ...);
    }
    template <class Set> Lanes lanesOfSet() const {
        return match<Set>(std::make_index_sequence<kPlan<Set>.count>{});
    }

    // The cheap questions: the control characters of a set together, as
    // bytes below the highest of them, and each other byte (or pair) alone.
    template <unsigned char Value, unsigned char Bits> auto mayHold() const {
        if constexpr (Bits == 0) {
            return bytes_.mayEqual(Value);
        } else {
            return bytes_.mayEqualOred(Value, Bits);
        }
    }
    template <class Set, size_t... I> auto mayMatch(std::index_sequence<I...>) const {
        return (mayHold<kPlan<Set>.value[I], kPlan<Set>.bits[I]>() | ...);
    }
    template <class Set> auto mayHoldSet() const {
        static_assert(PartOf<Set, false>::limit <= 0x80, "bytes below 0x80");
        using Low = PartOf<Set, true>;
        using High = PartOf<Set, false>;
        if constexpr (Low::count < 2) {
            return mayMatch<Set>(std::make_index_sequence<kPlan<Set>.count>{});
        } else if constexpr (High::count == 0) {
            return bytes_.mayBeBelow(Low::limit);
        } else {
            return bytes_.mayBeBelow(Low::limit) |
                   mayMatch<High>(std::make_index_sequence<kPlan<High>.count>{});
        }
    }

    Vector bytes_;
};

// The block of one register, for searches that mostly end within a few bytes,
// and the wide block, for the runs of tags and texts that mostly do not.
using Block = BasicBlock<body::Narrow>;
using WideBlock = BasicBlock<body::Wide>;
using Mask = Block::Mask;
using WideMask = WideBlock::Mask;

// Stores whole blocks of the type B from p to out, for as long as one begins
// at or before last and question(block) sets no lane in it, and moves out as
// far as p goes. Returns the first lane it sets, or past last. The caller
// looks at the byte there: a mask of mayHoldAnyOf may set a lane of a byte
// that is none of its set.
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
