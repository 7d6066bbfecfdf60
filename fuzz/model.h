// A byte-at-a-time model of the two scanners and the drivers, written from
// their rules without any of the reader's fast paths: the default rules and
// standard reading, the level and the ending of a document, and where the
// input stands afterwards. The fuzz targets and the unit tests both compare
// the reader against it.
#ifndef XMLMIN_FUZZ_MODEL_H
#define XMLMIN_FUZZ_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "xmlmin.h"

namespace fuzz {

// One delivered item, as the callback saw it.
struct Item {
    int32_t kind;
    int32_t nesting; // nesting level of the stream that delivered it
    std::string tag;
    std::string text;  // buf up to its first NUL
    int32_t level = 0; // record->level during the callback
    bool operator==(const Item &o) const {
        return kind == o.kind && nesting == o.nesting && tag == o.tag && text == o.text &&
               level == o.level;
    }
};

// How the model reads a document.
struct ModelRules {
    bool standard = false; // record->options = XMLMIN_STANDARD
    // The document is stepped through with XML_get: the caller has read the
    // first "<" already (the data starts after it), stops are ignored, and the
    // ending is what XML_get gives when it returns 0.
    bool stepped = false;
    // Above 0: the stream stops as soon as the scanner that delivered that
    // many items returns, as XML_stream does after a stop.
    size_t stopAfter = 0;
    // A read error strikes when the reader asks for a byte past the data.
    bool readError = false;
};

struct ModelResult {
    std::vector<Item> items;
    bool overflow = false; // a tag did not fit; the items are those before it
    size_t consumed = 0;   // bytes read: where the stream stands afterwards
    int32_t ending = XML_END_NONE;
    int32_t level = 0; // elements open when the document ended
};

// The items that reading the document through a record of the given
// capacity delivers, and how the document ends.
ModelResult modelRead(const uint8_t *data, size_t size, int32_t bufSize, const ModelRules &rules);

// The default rules through XML_stream: the items, *overflow, and in
// *consumed (when given) how many bytes were read.
std::vector<Item> modelStream(const uint8_t *data, size_t size, int32_t bufSize, bool *overflow,
                              size_t *consumed = nullptr, size_t stopAfter = 0);

// The attribute locator over a tag's text (buf up to its NUL): the value of
// the attribute found by name, as stored (not decoded), or nothing. The
// default rules take a name after any space, also inside quoted values;
// standard reading takes one only after a tab, line feed, carriage return or
// space outside quoted values.
std::optional<std::string> modelAttribute(const std::string &text, const std::string &name,
                                          bool standard);

} // namespace fuzz

#endif
