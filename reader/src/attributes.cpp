// XML_attribute and the getters that read a value through its span.
#include <string.h>

#include "attribute_locator.h"
#include "scan_rules.h"

using namespace xmlmin;

namespace {

// The two halves of an attribute span.
int32_t spanStart(int32_t span) { return static_cast<int16_t>(static_cast<uint32_t>(span) >> 16); }
// A value that starts at index 10 and is 3 bytes long has the span 0x000A0003: the high half gives
// 10, this mask gives 3.
int32_t spanLength(int32_t span) {
    return static_cast<int32_t>(static_cast<uint32_t>(span) & 0xFFFFu);
}

struct Value {
    int32_t start;
    int32_t end; // exclusive: the index of the closing quote
};

Value valueOf(int32_t span) {
    int32_t start = spanStart(span);
    return {start, start + spanLength(span)};
}

// Standard reading's locator, out of line, so that the reader's own keeps the
// registers it needs without saving any.
XMLMIN_NOINLINE int32_t locateOutsideValues(const unsigned char *buf, const unsigned char *limit,
                                            const unsigned char *sought) {
    return locate<Rules::Standard>(buf, limit, sought);
}

} // namespace

// Returns 0 only when locate counts the attribute as absent. An empty value still has a nonzero
// span, because its start lies past the opening quote, so callers must test the span and not the
// length.
XMLMIN_API int32_t XML_attribute(XMLmin *record, const char *name) {
    const auto *buf = reinterpret_cast<const unsigned char *>(record->buf);
    const auto *sought = reinterpret_cast<const unsigned char *>(name);
    if (rulesOf(record) == Rules::Standard)
        return locateOutsideValues(buf, buf + record->bufSize, sought);
    return locate<Rules::Own>(buf, buf + record->bufSize, sought);
}

// dest needs room for the value's length plus one byte. An absent attribute leaves dest untouched,
// while an empty value stores the terminator; both return 0.
XMLMIN_API int32_t XML_getString(XMLmin *record, const char *name, char *dest) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return 0;
    int32_t length = spanLength(span);
    memcpy(dest, record->buf + spanStart(span), static_cast<size_t>(length));
    dest[length] = '\0';
    return length;
}

// dflt stands in for an absent attribute only; an empty value goes to Numbers_atol with equal
// bounds.
XMLMIN_API int32_t XML_getInt(XMLmin *record, const char *name, int32_t dflt) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return dflt;
    Value v = valueOf(span);
    // The narrowing loses nothing, since locate refuses a value that ends past index 32767.
    return Numbers_atol(record->buf, static_cast<int16_t>(v.start), static_cast<int16_t>(v.end));
}

XMLMIN_API double XML_getDouble(XMLmin *record, const char *name, double dflt) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return dflt;
    return rounded(
        static_cast<double>(XML_getReal(record->buf + spanStart(span), spanLength(span))));
}

XMLMIN_API float XML_getFloat(XMLmin *record, const char *name, float dflt) {
    int32_t span = XML_attribute(record, name);
    if (span == 0) return dflt;
    return rounded(
        static_cast<float>(XML_getReal(record->buf + spanStart(span), spanLength(span))));
}

XMLMIN_API int32_t XML_getArrayLength(XMLmin *record, const char *name) {
    int32_t span = XML_attribute(record, name);
    if (span == 0 || spanLength(span) == 0) return 0;
    Value v = valueOf(span);
    int32_t elements = 0;
    // With a value at 10 to 15 and Wrd_next giving 11, 13 and 15, pos goes 10, 12, 14, 16 and
    // three elements are counted. Where the step lands exactly on v.end, no empty last element is
    // added.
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
    // The loop below converts and stores before it tests anything, so a count of zero or less and
    // an empty value must leave here.
    if (span == 0 || count <= 0 || spanLength(span) == 0) return 0;
    Value v = valueOf(span);
    const char *buf = record->buf;
    const auto end = static_cast<int16_t>(v.end);
    int32_t stored = 0;
    auto pos = static_cast<int16_t>(v.start);
    for (;;) {
        int16_t q = Wrd_next(buf, pos, end);
        values[stored++] = convert(buf, pos, q);
        // The sum is an int and is tested before it is narrowed: for q at 32767 it is 32768, which
        // int16_t cannot hold. The end test matches the loop of XML_getArrayLength, so both see
        // the same elements.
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
    // Elements go through Numbers_atod, not through XML_getReal and rounded as in XML_getFloat, so
    // a change to one conversion does not reach the other.
    return getArray(record, name, values, count, [](const char *text, int16_t s, int16_t e) {
        return static_cast<float>(Numbers_atod(text, s, e));
    });
}
