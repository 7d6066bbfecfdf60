// The attribute locator and the getters that read a value through its span.
#include <string.h>

#include "internal.h"

using namespace xmlmin;

namespace {

// Position of the first space at or after i, or -1 when the text ends first.
int32_t nextSpace(const char *buf, int32_t i) {
    for (;; ++i) {
        if (buf[i] == ' ') return i;
        if (buf[i] == '\0') return -1;
    }
}

struct Value {
    int32_t start;
    int32_t end; // exclusive: the index of the closing quote
};

Value valueOf(int32_t span) {
    int32_t start = spanStart(span);
    return {start, start + spanLength(span)};
}

} // namespace

XMLMIN_API int32_t XML_attribute(XMLmin *record, const char *name) {
    const char *buf = record->buf;
    if (name[0] == '\0') return 0;

    // Only the space separates words, and the tag name is never a candidate.
    int32_t i = nextSpace(buf, 0);
    if (i < 0) return 0;
    int32_t k = 0; // characters of name matched at the candidate i
    for (;;) {
        i += 1;
        k = 0;
        while (name[k] != '\0' && buf[i + k] == name[k]) ++k;
        if (name[k] == '\0') {
            char after = buf[i + k];
            if (after == ' ' || after == '=') break; // found
        } else if (buf[i + k] == '\0') {
            return 0;
        }
        // A mismatch or a longer word: the next candidate follows the next space.
        i = nextSpace(buf, i + k);
        if (i < 0) return 0;
    }

    // The equals sign: a name that ends in "=" brings its own.
    int32_t p = i + k;
    if (name[k - 1] == '=') {
        p -= 1;
    } else {
        while (buf[p] != '=') {
            if (buf[p] == '\0') return 0;
            ++p;
        }
    }
    // The opening quote, wherever it stands after the "=".
    ++p;
    while (buf[p] != '\'' && buf[p] != '"') {
        if (buf[p] == '\0') return 0;
        ++p;
    }
    const char quote = buf[p];
    const int32_t start = p + 1;
    if (buf[start] == '\0') return 0;
    int32_t end = start;
    while (buf[end] != quote) {
        if (buf[end] == '\0') return 0;
        ++end;
    }
    // A span addresses values that end at index 32767 at most.
    if (end > 0x7FFF) return 0;
    return static_cast<int32_t>((static_cast<uint32_t>(start) << 16) |
                                static_cast<uint32_t>(end - start));
}

XMLMIN_API int32_t XML_getString(XMLmin *record, const char *name, char *dest) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return 0;
    int32_t length = spanLength(span);
    memcpy(dest, record->buf + spanStart(span), static_cast<size_t>(length));
    dest[length] = '\0';
    return length;
}

XMLMIN_API int32_t XML_getInt(XMLmin *record, const char *name, int32_t dflt) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return dflt;
    Value v = valueOf(span);
    return Numbers_atol(record->buf, static_cast<int16_t>(v.start), static_cast<int16_t>(v.end));
}

XMLMIN_API double XML_getDouble(XMLmin *record, const char *name, double dflt) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return dflt;
    return static_cast<double>(XML_getReal(record->buf + spanStart(span), spanLength(span)));
}

XMLMIN_API float XML_getFloat(XMLmin *record, const char *name, float dflt) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return dflt;
    return static_cast<float>(XML_getReal(record->buf + spanStart(span), spanLength(span)));
}

XMLMIN_API int32_t XML_getArrayLength(XMLmin *record, const char *name) {
    int32_t span = XML_attribute(record, name);
    if (span == 0 || spanLength(span) == 0) return 0;
    Value v = valueOf(span);
    int32_t elements = 0;
    for (int32_t pos = v.start; pos < v.end;) {
        pos = Wrd_next(record->buf, static_cast<int16_t>(pos), static_cast<int16_t>(v.end)) + 1;
        ++elements;
    }
    return elements;
}

namespace {

// Walks the elements of a delimited value and stores up to count of them,
// each converted afresh by convert(text, start, end).
template <typename T, typename Convert>
int32_t getArray(XMLmin *record, const char *name, T *values, int32_t count, Convert convert) {
    int32_t span = XML_attribute(record, name);
    if (span == 0 || count <= 0 || spanLength(span) == 0) return 0;
    Value v = valueOf(span);
    const char *buf = record->buf;
    const auto end = static_cast<int16_t>(v.end);
    int32_t stored = 0;
    auto pos = static_cast<int16_t>(v.start);
    for (;;) {
        int16_t q = Wrd_next(buf, pos, end);
        values[stored++] = convert(buf, pos, q);
        if (q + 1 >= v.end || stored >= count) return stored;
        pos = static_cast<int16_t>(q + 1);
    }
}

} // namespace

XMLMIN_API int32_t XML_getIntArray(XMLmin *record, const char *name, int32_t *values,
                                   int32_t count) {
    return getArray(record, name, values, count, Numbers_atol);
}

XMLMIN_API int32_t XML_getFloatArray(XMLmin *record, const char *name, float *values,
                                     int32_t count) {
    return getArray(record, name, values, count, [](const char *text, int16_t s, int16_t e) {
        return static_cast<float>(Numbers_atod(text, s, e));
    });
}
