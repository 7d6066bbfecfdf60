// What every reader source needs: the public header, the platform names and
// how bytes of buf compare. Shared by the reader's own sources only; never
// installed.
#ifndef XMLMIN_INTERNAL_H
#define XMLMIN_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "platform.h"
#include "xmlmin.h"

namespace xmlmin {

// Bytes of buf and of text spans compare as unsigned values.
inline unsigned byteAt(const char *text, int32_t i) { return static_cast<unsigned char>(text[i]); }

} // namespace xmlmin

#endif
