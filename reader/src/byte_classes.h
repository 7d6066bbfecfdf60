// The byte-class table, which says what each byte means to the scanners'
// rules, and each class's byte set for the block questions. Shared by the
// scanners only; never installed.
#ifndef XMLMIN_BYTE_CLASSES_H
#define XMLMIN_BYTE_CLASSES_H

#include "block.h"
#include "internal.h"

namespace xmlmin {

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

// The byte set of the given classes, in ascending order, so that a block
// tests for exactly the bytes the table lists.
constexpr ByteSet bytesOf(unsigned classes) {
    ByteSet set;
    for (unsigned c = 0; c < 256; ++c)
        if ((kByteClasses.of[c] & classes) != 0) set.add(static_cast<unsigned char>(c));
    return set;
}
template <unsigned Classes> inline constexpr ByteSet Class = bytesOf(Classes);

} // namespace xmlmin

#endif
