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
// test for the bytes it lists (Class<...> below). Each bit is one byte or one
// pair; the classes the rules speak of are unions of them, below.
enum ByteClass : unsigned {
    kQuote = 1u << 0,    // ' "   open and close quoted runs in a tag
    kLineFeed = 1u << 1, // \n
    kReturn = 1u << 2,   // \r    a line end of its own, or with the line feed after it
    kTab = 1u << 3,      // \t
    kSpace = 1u << 4,    // ' '
    kTagEnd = 1u << 5,   // >     completes a tag outside quoted runs
    kTagStart = 1u << 6, // <     ends a text
    kSlash = 1u << 7,    // /     ends a tag name
};
constexpr unsigned kLineBreak = kLineFeed | kReturn; // fold under the reader's own rules
constexpr unsigned kWhite = kTab | kLineFeed | kReturn | kSpace; // all that a blank text holds
constexpr unsigned kNameEnd = kSlash | kWhite;                   // ends a tag name
constexpr unsigned kMarkup = kTagStart | kTagEnd; // ends a text under the reader's own rules

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        add(kQuote, "'\"");
        add(kLineFeed, "\n");
        add(kReturn, "\r");
        add(kTab, "\t");
        add(kSpace, " ");
        add(kTagEnd, ">");
        add(kTagStart, "<");
        add(kSlash, "/");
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
