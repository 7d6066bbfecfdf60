// The tag name: copied from buf into the record's tag, cut to what it holds.
// Inline for the tag scan, which runs it for every tag. Shared by the
// reader's own sources only; never installed.
#ifndef XMLMIN_TAG_NAME_H
#define XMLMIN_TAG_NAME_H

#include "byte_classes.h"

namespace xmlmin {

constexpr int32_t kTagCapacity = 64; // sizeof XMLmin::tag

static_assert(kTagCapacity % Block::size == 0, "the name's blocks fit tag");

// The lanes of the block at name that end the name, the first of them exact,
// with length bytes of the name left at most: every lane from length on, "/",
// and the bytes up to the space, which hold the blanks and line breaks. Two
// questions in place of five; the control characters that end no name are passed over.
XMLMIN_ALWAYS_INLINE Mask nameEnds(const Block &block, const char *name, int32_t length) {
    Mask ends = block.atMost(' ') | block.eq('/');
    if (length < Block::size) ends = ends | Mask::fromLane(static_cast<unsigned>(length));
    for (; ends.any(); ends = ends & ends.after()) {
        const auto lane = static_cast<int32_t>(ends.first());
        if (lane >= length || isIn(byteAt(name, lane), kNameEnd)) break;
    }
    return ends;
}

// The name's length: it ends at "/", a blank or a line break, or where the tag
// does, at length (below kTagCapacity). When buf holds kTagCapacity bytes
// from name on, whole blocks are stored into tag, which holds as many: no
// block reaches past either, and the one holding the tag's end stops the loop.
XMLMIN_ALWAYS_INLINE int32_t copyNameRun(char *tag, const char *name, int32_t length,
                                         const char *limit) {
    if (limit - name >= kTagCapacity) {
        for (int32_t n = 0;; n += static_cast<int32_t>(Block::size)) {
            const Block block = Block::load(name + n);
            block.storeTo(tag + n);
            const Mask ends = nameEnds(block, name + n, length - n);
            if (ends.any()) return n + static_cast<int32_t>(ends.first());
        }
    }
    int32_t n = 0;
    for (; n < length && !isIn(byteAt(name, n), kNameEnd); ++n) tag[n] = name[n];
    return n;
}

// Inlined: it runs for every tag, and most names end within its first block.
XMLMIN_ALWAYS_INLINE void copyName(XMLmin *record, const char *name, int32_t length) {
    // Names longer than tag holds are cut; the tag is delivered all the same.
    if (length > kTagCapacity - 1) length = kTagCapacity - 1;
    record->tag[copyNameRun(record->tag, name, length, record->buf + record->bufSize)] = '\0';
}

// The name of a tag that was one plain run, from first: the block of the
// stream's buffer that begins where the name does, read before the run was
// taken. Its bytes are the name's, up to where the tag ended, so a name that
// ends inside it is stored as the block, whole, without reading it again;
// false for a longer one.
XMLMIN_ALWAYS_INLINE bool copyNameFrom(const Block &first, XMLmin *record, const char *name,
                                       int32_t length) {
    const Mask ends = nameEnds(first, name, length);
    if (ends.none()) return false;
    first.storeTo(record->tag);
    record->tag[ends.first()] = '\0';
    return true;
}

} // namespace xmlmin

#endif
