// One tag's scan state, shared by the tag scan of the drivers and the rules of
// comments and declarations, which pass it on. Shared by the reader's own
// sources only; never installed.
#ifndef XMLMIN_TAG_SCAN_H
#define XMLMIN_TAG_SCAN_H

#include "input.h"
#include "internal.h"
#include "scan_end.h"
#include "scan_rules.h"

namespace xmlmin {

struct TagScan {
    explicit TagScan(XMLmin *r) : record(r), buf(r->buf), limit(r->bufSize - 1) {}

    XMLmin *record;
    char *buf;
    int32_t limit;     // the most characters buf holds beside its terminator
    int32_t count = 0; // characters stored so far
    int quote = 0;     // quote character of the open quoted run, or 0

    bool inQuote() const { return quote != 0; }
    // Every stored character counts against the capacity; false for one too
    // many, which ends the scan (see overflowed).
    [[nodiscard]] bool store(int c) {
        if (count >= limit) return false;
        buf[count++] = static_cast<char>(c);
        return true;
    }
    // Inside a declaration's subset or CDATA section, characters beyond the
    // capacity are passed over: such a tag is never delivered.
    void keep(int c) {
        if (c == '\n' && lastIsLineFeed()) return;
        if (count < limit) buf[count++] = static_cast<char>(c);
    }
    bool lastIsLineFeed() const { return count > 0 && buf[count - 1] == '\n'; }
    bool startsDeclaration() const { return count > 0 && buf[0] == '!'; }
    bool opensComment() const { return count == 2 && buf[0] == '!' && buf[1] == '-'; }
};

// The input ended before the tag did: nothing is delivered.
inline int32_t unfinished(TagScan &scan) {
    scan.buf[scan.count] = '\0';
    scan.record->kind = 0;
    return kEndOfInput;
}

// The rest of a comment, from "<!--", and of a declaration that met a "["
// outside quoted runs: the rules of markup that is never delivered as a tag,
// out of line and cold, as few tags take them. Each returns the tag scan's
// result. Under standard reading a declaration may be a CDATA section, whose
// content goes to the callback in chunks as chunks says.
XMLMIN_RARE int32_t skipComment(Input &in, TagScan &scan);
template <Rules R> XMLMIN_RARE int32_t finishDeclaration(Input &in, TagScan &scan, Chunks chunks);

// How the rest of a processing instruction ended.
enum class InstructionEnd { Complete, EndOfInput, Overflow };

// Standard reading, after "<?", which is stored: the instruction runs to the
// first "?>", and quotes mean nothing in it. Its text is stored as a tag's;
// the tag scan completes it, or ends as the result says.
XMLMIN_RARE InstructionEnd takeInstruction(Input &in, TagScan &scan);

} // namespace xmlmin

#endif
