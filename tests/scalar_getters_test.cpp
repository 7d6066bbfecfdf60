// The scalar attribute getters: a string copy or a number converted in place,
// with the caller's default only for an absent attribute.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"
#include "xmlmin.h"

namespace {

using ScalarGettersBase = xmltest::HeldTagTest;

// ---- XML_getString ----

struct StringCase {
    const char *name;
    const char *text;   // tag text in buf
    const char *sought; // attribute name
    int32_t result;     // what XML_getString returns
    const char *copied; // destination contents, or nullptr when it must stay untouched
};

// Rows print as their names.
using xmltest::operator<<;

const StringCase kStringCases[] = {
    {"copies_value", "user name='Bob'", "name", 3, "Bob"},
    {"empty_value_stores_empty_string", "user name=''", "name", 0, ""},
    {"absent_leaves_destination", "user x='1'", "name", 0, nullptr},
    {"missing_closing_quote_leaves_destination", "user name='Bob", "name", 0, nullptr},
    {"keeps_white_space_and_references", "user name=' a &amp; b '", "name", 11, " a &amp; b "},
    {"other_quote_is_copied", "user name=\"it's\"", "name", 4, "it's"},
};

class StringGetter : public ScalarGettersBase, public testing::WithParamInterface<StringCase> {};

TEST_P(StringGetter, CopiesValueAndTerminatorOnly) {
    const StringCase &row = GetParam();
    hold(row.text);
    char dest[64];
    std::memset(dest, '#', sizeof dest);
    EXPECT_EQ(XML_getString(record, row.sought, dest), row.result);
    size_t written = 0;
    if (row.copied != nullptr) {
        EXPECT_STREQ(dest, row.copied);
        written = std::strlen(row.copied) + 1;
    }
    for (size_t i = written; i < sizeof dest; ++i) {
        ASSERT_EQ(dest[i], '#') << "byte " << i << " written";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StringGetter, testing::ValuesIn(kStringCases),
                         xmltest::rowName<StringCase>);

// ---- XML_getInt ----

struct IntCase {
    const char *name;
    const char *text;
    const char *sought;
    int32_t dflt;
    int32_t result;
};

const IntCase kIntCases[] = {
    {"decimal", "user age='7'", "age", 0, 7},
    {"negative", "user age='-5'", "age", 0, -5},
    {"leading_space", "user age=' 42'", "age", 0, 42},
    {"hexadecimal", "user age='0x1F'", "age", 0, 31},
    {"empty_value_is_zero_not_default", "user age=''", "age", 99, 0},
    {"absent_gives_default", "user x='1'", "age", -3, -3},
    {"missing_closing_quote_gives_default", "user age='7", "age", 99, 99},
    {"stops_at_first_foreign_character", "user age='12abc'", "age", 99, 12},
    {"not_a_number_is_zero", "user age='old'", "age", 99, 0},
    {"wraps_without_notice", "user age='4294967295'", "age", 99, -1},
    {"end_tag_gives_default", "/user", "age", 5, 5},
};

class IntGetter : public ScalarGettersBase, public testing::WithParamInterface<IntCase> {};

TEST_P(IntGetter, ConvertsOrFallsBack) {
    const IntCase &row = GetParam();
    hold(row.text);
    EXPECT_EQ(XML_getInt(record, row.sought, row.dflt), row.result);
}

INSTANTIATE_TEST_SUITE_P(Rows, IntGetter, testing::ValuesIn(kIntCases), xmltest::rowName<IntCase>);

// ---- XML_getDouble and XML_getFloat ----

// Both narrow the same extended result: XML_getDouble to double, XML_getFloat
// straight to float (one rounding, not two through double).
struct RealGetterCase {
    const char *name;
    const char *text;
    const char *sought;
    double dflt;          // exactly representable as a float too
    long double extended; // what the real reader makes of the value, or the default
};

const RealGetterCase kRealGetterCases[] = {
    {"integer_value", "user age='7'", "age", 1.5, 7.0L},
    {"absent_gives_default", "user x='1'", "age", 2.5, 2.5L},
    {"empty_value_is_zero_not_default", "user age=''", "age", 2.5, 0.0L},
    {"missing_closing_quote_gives_default", "user age='7", "age", 2.5, 2.5L},
    {"exponent_is_read", "user v='-2.5e2'", "v", 1.0, -0x1.f4p+7L},
    {"tenth_rounds_from_extended", "user v='0.1'", "v", 1.0, 1.0L / 10.0L},
    {"size_beyond_32_bits", "user size='4294967296'", "size", 1.0, 0x1p+32L},
    {"eleven_nines", "user v='99999999999'", "v", 1.0, 0x1.74876e7ffp+36L},
    // 16777217 + 1/10^11 lies just above a float midpoint; through double it
    // would land on the midpoint and round to even (16777216).
    {"float_rounds_extended_once", "user v='16777217.00000000001'", "v", 1.0,
     16777217.0L + 1.0L / 100000000000.0L},
};

class RealGetter : public ScalarGettersBase, public testing::WithParamInterface<RealGetterCase> {};

TEST_P(RealGetter, NarrowsExtendedResultOrFallsBack) {
    const RealGetterCase &row = GetParam();
    hold(row.text);
    const double asDouble = XML_getDouble(record, row.sought, row.dflt);
    const float asFloat = XML_getFloat(record, row.sought, static_cast<float>(row.dflt));
    EXPECT_EQ(asDouble, static_cast<double>(row.extended)) << std::hexfloat << asDouble;
    EXPECT_EQ(asFloat, static_cast<float>(row.extended)) << std::hexfloat << asFloat;
    EXPECT_EQ(std::signbit(asDouble), std::signbit(row.extended));
}

INSTANTIATE_TEST_SUITE_P(Rows, RealGetter, testing::ValuesIn(kRealGetterCases),
                         xmltest::rowName<RealGetterCase>);

// ---- The getters as an item callback uses them, on a streamed document ----

struct UserSeen {
    int32_t kind;
    int32_t nameLength;
    std::string name; // "-" when XML_getString left the destination alone
    int32_t age;
    double height;
    float weight;
};

bool operator==(const UserSeen &a, const UserSeen &b) {
    return a.kind == b.kind && a.nameLength == b.nameLength && a.name == b.name && a.age == b.age &&
           a.height == b.height && a.weight == b.weight;
}

std::ostream &operator<<(std::ostream &out, const UserSeen &u) {
    return out << "{kind " << u.kind << ", " << u.nameLength << " '" << u.name << "', age " << u.age
               << ", height " << std::hexfloat << u.height << ", weight " << u.weight
               << std::defaultfloat << "}";
}

// The callback has no user pointer, so what it sees goes to a file-static log.
std::vector<UserSeen> gUsers;

int32_t readUser(XMLmin *record) {
    // Texts keep the name of the tag before them; only tags carry attributes.
    if (record->kind == XML_TEXT || XML_isTag(record, "user") == 0) return 0;
    char name[256] = "-";
    UserSeen seen;
    seen.kind = record->kind;
    seen.nameLength = XML_getString(record, "name", name);
    seen.name = name;
    seen.age = XML_getInt(record, "age", -1);
    seen.height = XML_getDouble(record, "height", -1.0);
    seen.weight = XML_getFloat(record, "weight", -1.0f);
    gUsers.push_back(seen);
    return 0;
}

class ScalarGetters : public ScalarGettersBase {
  protected:
    void SetUp() override {
        ScalarGettersBase::SetUp();
        gUsers.clear();
    }

    void streamThrough(const std::string &document) {
        record->callback = readUser;
        FILE *file = xmltest::openBytes(document);
        ASSERT_NE(file, nullptr);
        XML_stream(record, file);
        std::fclose(file);
    }
};

TEST_F(ScalarGetters, ReadAttributesOfCurrentTagInCallback) {
    streamThrough("<?xml version='1.0'?>\n"
                  "<users>\n"
                  "  <user name='Bob' age='42' height='1.85' weight='7.25e1'/>\n"
                  "  <user name=\"\" age='' height='-2.5e1'>\n"
                  "    text <b>between</b>\n"
                  "  </user>\n"
                  "  <user\r\n    name='Eve'\r\n    age='0x1F'>\n"
                  "  </user>\n"
                  "  <user\nname='Ann' age='5'/>\n"
                  "</users>\n");
    const std::vector<UserSeen> expected = {
        {XML_EMPTY, 3, "Bob", 42, static_cast<double>(1.0L + 85.0L / 100.0L), 72.5f},
        {XML_START, 0, "", 0, -25.0, -1.0f},
        {XML_END, 0, "-", -1, -1.0, -1.0f},
        {XML_START, 3, "Eve", 31, -1.0, -1.0f},
        {XML_END, 0, "-", -1, -1.0, -1.0f},
        // A name at the start of a line is not preceded by a space.
        {XML_EMPTY, 0, "-", 5, -1.0, -1.0f},
    };
    EXPECT_EQ(gUsers, expected);
}

TEST_F(ScalarGetters, ValueWithGreaterThanAndOtherQuoteSurvivesTheScanner) {
    streamThrough("<user name=\"a>b 'c'\" age='3'/>");
    ASSERT_EQ(gUsers.size(), 1u);
    EXPECT_EQ(gUsers[0].name, "a>b 'c'");
    EXPECT_EQ(gUsers[0].nameLength, 7);
    EXPECT_EQ(gUsers[0].age, 3);
}

TEST_F(ScalarGetters, FloatRowReallyNeedsOneRounding) {
    // Guards the float_rounds_extended_once row: its two roundings differ.
    const long double extended = 16777217.0L + 1.0L / 100000000000.0L;
    EXPECT_EQ(static_cast<float>(extended), 16777218.0f);
    EXPECT_EQ(static_cast<float>(static_cast<double>(extended)), 16777216.0f);
}

} // namespace
