// Why a scan ended the document, as the internal scans tell their driver.
// Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_SCAN_END_H
#define XMLMIN_SCAN_END_H

#include <stdint.h>

namespace xmlmin {
// Why a scan ended the document; the public scanners give -1 for all of them.
enum ScanEnd : int32_t {
    kEndOfInput = -1, // the input ended (inside markup when the tag scanner says so)
    kStrayGt = -2,    // a ">" in a text, under the reader's own rules
    kOverflow = -3,   // a tag did not fit buf and record->overflow was called
};
} // namespace xmlmin

#endif
