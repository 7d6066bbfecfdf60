// A byte-at-a-time model of the two scanners and the stream driver, written
// from their rules without any of the reader's fast paths. The fuzz targets
// and the unit tests both compare the reader against it.
#ifndef XMLMIN_FUZZ_MODEL_H
#define XMLMIN_FUZZ_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "xmlmin.h"

namespace fuzz {

// One delivered item, as the callback saw it.
struct Item {
    int32_t kind;
    int32_t level; // nesting level of the stream that delivered it
    std::string tag;
    std::string text; // buf up to its first NUL
    bool operator==(const Item &o) const {
        return kind == o.kind && level == o.level && tag == o.tag && text == o.text;
    }
};

// The items that streaming the document through a record of the given
// capacity delivers; *overflow tells whether a tag did not fit (the items are
// then those before it). When consumed is given, it receives how many bytes
// of the document were read, which is where the stream stands afterwards.
// With stopAfter above 0 the stream stops as soon as the scanner that
// delivered that many items returns, as XML_stream does after a stop.
std::vector<Item> modelStream(const uint8_t *data, size_t size, int32_t bufSize, bool *overflow,
                              size_t *consumed = nullptr, size_t stopAfter = 0);

} // namespace fuzz

#endif
