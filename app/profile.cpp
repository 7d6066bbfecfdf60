// The profile callback: the latest name, age and country seen, printed each
// time a user element closes. Nothing is reset between users and nesting plays
// no part, so a line shows whichever element supplied each field last.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "profile.h"
#include "xmlmin.hpp" // the attribute span only: the program is built without exceptions

// The current profile, zeroed at start-up and never cleared.
char name[256];
float age;
char country[32];

// Kept out of line where the compiler allows it; see processXML.
#if defined(_MSC_VER) && !defined(__clang__)
#define PROFILES_NOINLINE __declspec(noinline)
#elif defined(__GNUC__)
#define PROFILES_NOINLINE __attribute__((noinline))
#else
#define PROFILES_NOINLINE
#endif

namespace {

constexpr int32_t kOpens = 1;  // bit 0 of an item kind
constexpr int32_t kCloses = 2; // bit 1 of an item kind

int writeError = 0;

// Short texts are copied kPiece bytes at a time, as whole pieces: a few
// moves where a call to memcpy for a dozen bytes costs more than the rest of
// the copy. So the name, the country and every text a line is made of lie in
// arrays whose size is a multiple of kPiece, and a line has kPiece bytes of
// room beyond its end.
constexpr size_t kPiece = 16;
static_assert(sizeof name % kPiece == 0 && sizeof country % kPiece == 0, "whole pieces");

// Copies length bytes as whole pieces: from text, length rounded up to a
// whole piece is read, and as much is written to out.
void copyPieces(char *out, const char *text, size_t length) {
    for (size_t done = 0; done < length; done += kPiece) memcpy(out + done, text + done, kPiece);
}

struct Value {
    const char *text; // inside the record's buf, not terminated
    size_t length;
};

// The value of an attribute of the current tag. A span of 0 means the
// attribute is absent; a present empty value has length 0.
bool findValue(XMLmin *record, const char *attribute, Value *value) {
    int32_t span = XML_attribute(record, attribute);
    if (span == 0) return false;
    const xmlmin::AttributeSpan at(span);
    value->text = record->buf + at.start;
    value->length = static_cast<size_t>(at.length);
    return true;
}

// Same bytes, same length: "Age " or "age" is not "Age".
template <size_t N> bool equals(const Value &value, const char (&word)[N]) {
    return value.length == N - 1 && memcmp(value.text, word, N - 1) == 0;
}

// Replaces dest with the value, cut to what fits before the terminator, and
// returns the length stored. A value never holds a NUL byte, so copying its
// bytes straight from buf gives the same string as copying through a
// terminated scratch copy would.
template <size_t N> size_t store(char (&dest)[N], const Value &value, const XMLmin *record) {
    static_assert(N % kPiece == 0, "whole pieces");
    size_t length = value.length < N - 1 ? value.length : N - 1;
    // Whole pieces where buf holds them, which it nearly always does.
    if (value.text + length + kPiece - 1 < record->buf + record->bufSize) {
        copyPieces(dest, value.text, length);
    } else {
        memcpy(dest, value.text, length);
    }
    dest[length] = '\0';
    return length;
}

// The lengths of name and country, kept as they are stored so that a line is
// put together without measuring them again.
size_t nameLength = 0;
size_t countryLength = 0;

struct Text {
    const char *text;
    size_t length;
};

// The age as "%.0f" prints it. Formatting a real costs more than all the rest
// of a line, so the text is made by the same conversion only when the age has
// changed since the last line, and once per whole number below kMemoAges:
// "%.0f" rounds the exact value to a whole number in the current rounding
// mode, as rint does, so every age that rounds to the same number prints the
// same text.
class AgeText {
  public:
    static constexpr size_t kLongest = 63; // the widest float prints 39 digits and a sign
    static_assert((kLongest + 1) % kPiece == 0, "whole pieces");

    Text of(float value) {
        // Compared by their bits: -0 and 0 print differently, and a NaN equals
        // itself here.
        uint32_t bits;
        memcpy(&bits, &value, sizeof bits);
        if (text_.text == nullptr || bits != lastBits_) {
            lastBits_ = bits;
            text_ = lookup(value);
        }
        return text_;
    }

  private:
    static constexpr int kMemoAges = 256;

    Text lookup(float value) {
        const double whole = rint(static_cast<double>(value));
        // Negative zero prints as "-0", so it does not share the text of 0.
        if (!(whole >= 0.0 && whole < kMemoAges) || signbit(whole)) return format(other_, value);
        Memo &memo = memo_[static_cast<int>(whole)];
        if (memo.length == 0) memo.length = format(memo.text, whole).length;
        return {memo.text, memo.length};
    }

    template <size_t N> static Text format(char (&out)[N], double value) {
        const int length = snprintf(out, N, "%.0f", value);
        return {out, length > 0 ? static_cast<size_t>(length) : 0};
    }

    struct Memo {
        char text[kPiece]; // up to "255" and the terminator, and room for a whole piece
        size_t length;
    };

    uint32_t lastBits_ = 0;
    Text text_ = {nullptr, 0};
    Memo memo_[kMemoAges] = {};
    char other_[kLongest + 1] = {};
};

AgeText ageText;

// A text of the program's own, whose length the compiler knows.
template <size_t N> char *append(char *out, const char (&text)[N]) {
    memcpy(out, text, N - 1);
    return out + N - 1;
}

// A text that is a line's variable piece, copied as whole pieces.
char *append(char *out, const Text &text) {
    copyPieces(out, text.text, text.length);
    return out + text.length;
}

// The longest line: every piece at its longest, and the line feed.
constexpr size_t kLongestLine = sizeof "name=" - 1 + sizeof name - 1 + sizeof "  age=" - 1 +
                                AgeText::kLongest + sizeof "  country=" - 1 + sizeof country - 1 +
                                1;
// What a line needs in the buffer: the bytes of the longest line, and room
// for the last piece copied whole.
constexpr size_t kLineRoom = kLongestLine + kPiece;

// Where lines are put together. With a buffer handed over (collectProfiles)
// they are made in place, one after the other, and go out when the next one
// might not fit: a write per line would cost more than all the rest of a
// profile. Without one, each line goes out as it is made, so that a terminal
// shows it at once.
struct Lines {
    char *buffer = nullptr;
    size_t size = 0;
    size_t used = 0;
};
Lines lines;

void writeOut(const char *text, size_t length) {
    errno = 0;
    if (fwrite(text, 1, length, stdout) != length) writeError = errno != 0 ? errno : EIO;
}

// One line as "name=%s  age=%.0f  country=%s\n" prints it, put together by
// copying its pieces.
void printProfile() {
    // After a failed write the stream is broken; later lines would only leave
    // holes in the output.
    if (writeError != 0) return;
    char single[kLineRoom];
    char *line = single;
    if (lines.buffer != nullptr) {
        if (lines.size - lines.used < kLineRoom) {
            flushProfiles();
            if (writeError != 0) return;
        }
        line = lines.buffer + lines.used;
    }
    const Text ageLine = ageText.of(age);
    char *out = append(line, "name=");
    out = append(out, Text{name, nameLength});
    out = append(out, "  age=");
    out = append(out, ageLine);
    out = append(out, "  country=");
    out = append(out, Text{country, countryLength});
    *out++ = '\n';
    const auto length = static_cast<size_t>(out - line);
    if (lines.buffer != nullptr) {
        lines.used += length;
    } else {
        writeOut(line, length);
    }
}

// The two handlers stay out of line: processXML runs for every item, and
// most items need neither, so it then saves no registers of its own.
PROFILES_NOINLINE int32_t processUser(XMLmin *record, int32_t kind) {
    Value value;
    // A missing or empty name keeps the previous one.
    if ((kind & kOpens) != 0 && findValue(record, "name", &value) && value.length > 0)
        nameLength = store(name, value, record);
    if ((kind & kCloses) != 0) printProfile();
    return 0;
}

PROFILES_NOINLINE int32_t processParam(XMLmin *record) {
    Value property;
    if (!findValue(record, "name", &property) || property.length == 0) return 0;
    Value value;
    if (equals(property, "Age")) {
        // Without a value the age falls back to 0; the conversion is narrowed
        // once, straight to single precision.
        age = findValue(record, "value", &value)
                  ? static_cast<float>(XML_getReal(value.text, static_cast<int32_t>(value.length)))
                  : 0.0f;
    } else if (equals(property, "Country")) {
        // Unlike the age, a missing or empty country keeps the previous one.
        if (findValue(record, "value", &value) && value.length > 0)
            countryLength = store(country, value, record);
    }
    return 0;
}

} // namespace

int32_t processXML(XMLmin *record) {
    // The first character of the name tells which of the two tags it can be,
    // which spares most items a second comparison.
    switch (record->tag[0]) {
    case 'u': {
        int32_t kind = XML_isTag(record, "user");
        // Any item of a user element ends here, a text after a user tag included.
        return kind != 0 ? processUser(record, kind) : 0;
    }
    case 'p':
        return (XML_isTag(record, "param") & kOpens) != 0 ? processParam(record) : 0;
    default:
        return 0;
    }
}

void collectProfiles(char *buffer, size_t size) {
    flushProfiles();
    // A buffer that cannot hold the longest line is no buffer.
    lines = size >= kLineRoom ? Lines{buffer, size, 0} : Lines{};
}

void flushProfiles() {
    if (lines.used == 0) return;
    if (writeError == 0) writeOut(lines.buffer, lines.used);
    lines.used = 0;
}

int profileWriteError() { return writeError; }
