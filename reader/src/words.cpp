// The word scanner: where the current element of a delimited list ends.
// The header's declaration of the delimiter set must itself carry default
// visibility: an attribute on the definition alone is ignored for variables.
#pragma GCC visibility push(default)
#include "xmlmin.h"
#pragma GCC visibility pop

#include "internal.h"

// A Windows DLL exports only what carries dllexport, data as well; the
// attribute wants the linkage said again here.
#if defined(_WIN32)
XMLMIN_API extern const char Wrd_delimiters[32] = ",;:=*/";
#else
const char Wrd_delimiters[32] = ",;:=*/";
#endif

namespace {

bool isDelimiter(char c) {
    for (const char *d = Wrd_delimiters; *d != '\0'; ++d) {
        if (*d == c) return true;
    }
    return false;
}

} // namespace

XMLMIN_API int16_t Wrd_next(const char *text, int16_t start, int16_t end) {
    for (int32_t q = start; q < end; ++q) {
        // A NUL ends an element too, so no element runs past a terminated string.
        if (text[q] == '\0' || isDelimiter(text[q])) return static_cast<int16_t>(q);
    }
    return start < end ? end : start;
}
