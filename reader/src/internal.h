// Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_INTERNAL_H
#define XMLMIN_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "block.h"
#include "input.h"
#include "platform.h"
#include "xmlmin.h"

namespace xmlmin {

// Bytes of buf and of text spans compare as unsigned values.
inline unsigned byteAt(const char *text, int32_t i) { return static_cast<unsigned char>(text[i]); }

// What a byte means to the scanners' rules. This table is the one place that
// says it: the byte-at-a-time loops look bytes up in it, and the block masks
// test for the bytes it lists (Class<...> below).
enum ByteClass : unsigned {
    kQuote = 1u << 0,     // ' "          open and close quoted runs in a tag
    kLineBreak = 1u << 1, // \n \r        fold; a carriage return is taken as a line feed
    kTagEnd = 1u << 2,    // >            completes a tag outside quoted runs
    kMarkup = 1u << 3,    // < >          ends a text
    kWhite = 1u << 4,     // \t \n \r ' ' all that a blank text holds
    kNameEnd = 1u << 5,   // / \t \n \r ' ' ends a tag name
};

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        add(kQuote, "'\"");
        add(kLineBreak, "\n\r");
        add(kTagEnd, ">");
        add(kMarkup, "<>");
        add(kWhite, "\t\n\r ");
        add(kNameEnd, "/\t\n\r ");
    }

  private:
    constexpr void add(ByteClass cls, const char *bytes) {
        for (; *bytes != '\0'; ++bytes)
            of[static_cast<unsigned char>(*bytes)] =
                static_cast<unsigned char>(of[static_cast<unsigned char>(*bytes)] | cls);
    }
};
inline constexpr ByteClasses kByteClasses;

inline bool isIn(unsigned byte, unsigned classes) { return (kByteClasses.of[byte] & classes) != 0; }

// The bytes of the given classes in ascending order, as a set for
// Block::anyOf, so that a block tests for exactly the bytes the table lists.
struct ClassBytes {
    unsigned char bytes[MatchPlan::kMost] = {};
    unsigned count = 0;
};
constexpr ClassBytes bytesOf(unsigned classes) {
    ClassBytes list;
    for (unsigned c = 0; c < 256; ++c) {
        if ((kByteClasses.of[c] & classes) == 0) continue;
        if (list.count < MatchPlan::kMost) list.bytes[list.count] = static_cast<unsigned char>(c);
        ++list.count;
    }
    return list;
}
template <unsigned Classes> struct Class {
    static constexpr ClassBytes kList = bytesOf(Classes);
    static constexpr unsigned count = kList.count;
    static constexpr const unsigned char *bytes = kList.bytes;
};

} // namespace xmlmin

#endif
