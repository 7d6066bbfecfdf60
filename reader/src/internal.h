// Shared by the reader's own sources only; never installed.
#ifndef XMLMIN_INTERNAL_H
#define XMLMIN_INTERNAL_H

#include <stdint.h>
#include <stdio.h>

#include "xmlmin.h"

// The library is built with hidden visibility; only the public names carry this.
#if defined(_WIN32)
#define XMLMIN_API
#else
#define XMLMIN_API __attribute__((visibility("default")))
#endif

namespace xmlmin {

// Bytes of buf and of text spans compare as unsigned values.
inline unsigned byteAt(const char *text, int32_t i) {
    return static_cast<unsigned char>(text[i]);
}

} // namespace xmlmin

#endif
