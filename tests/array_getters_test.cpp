// The array getters: how a delimited value is counted, cut into elements and
// converted, and that the caller's array is written only up to the count.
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

// Table rows drive two parameterized fixtures. Each test puts a value into a held tag, fills an
// array with a sentinel, calls the getter, then checks both the returned count and all places of
// the array, so a write past the count shows up as a lost sentinel. The last test calls the same
// getters from a callback while a document is streamed, and gathers what they return in a global
// vector that it checks after the stream has ended.
constexpr int32_t kCapacity = 12; // places in the caller's array
// Must differ from the values the rows expect, or an overwritten place could pass for an untouched
// one.
constexpr int32_t kIntSentinel = 0x5EED5EED;
// Exactly representable as a float, so comparing an untouched place with == holds.
constexpr float kFloatSentinel = -777.25f;

// A tag holding the value as attribute "v", or no "v" at all for nullptr.
class ArrayGettersBase : public xmltest::HeldTagTest {
  protected:
    // The absent case still carries a list in "x", so a getter that picked the wrong attribute
    // would report 2 elements instead of 0. The value is wrapped in single quotes and so must not
    // contain one itself.
    void holdValue(const char *value) {
        hold(value == nullptr ? std::string("t x='1,2'")
                              : "t x='9' v='" + std::string(value) + "'");
    }
};

struct IntArrayCase {
    const char *name;
    const char *value;           // the value of "v" without quotes; nullptr: attribute absent
    // Keep this at or below kCapacity; a smaller count leaves sentinel places behind the last one
    // allowed.
    int32_t count;               // capacity handed to the getter
    // Does not depend on count: "1,2,3" with count 2 has length 3 but stores only two elements.
    int32_t length;              // XML_getArrayLength
    std::vector<int32_t> stored; // what XML_getIntArray stores, in order
};

// Rows print as their names.
using xmltest::operator<<;

// In "0x1x2" each x switches to base 16 without ending the number: 1 * 16 + 2 = 18. In "12x3" the
// 12 is read as decimal first, giving 12 * 16 + 3 = 195. The following "10" is ten again because
// the radix does not carry over. A minus may be followed by a plus or a space, but "+-8" yields 0.
const IntArrayCase kIntArrayCases[] = {
    {"three_elements", "1,2,3", 8, 3, {1, 2, 3}},
    {"final_delimiter_adds_nothing", "1,2,", 8, 2, {1, 2}},
    {"empty_first_element_counts", ",1", 8, 2, {0, 1}},
    {"empty_middle_element_counts", "1,,2", 8, 3, {1, 0, 2}},
    {"blank_element_is_zero", "1, ,2", 8, 3, {1, 0, 2}},
    {"single_comma", ",", 8, 1, {0}},
    {"two_semicolons", ";;", 8, 2, {0, 0}},
    {"spaces_only", "  ", 8, 1, {0}},
    {"single_element", "5", 8, 1, {5}},
    {"empty_value", "", 8, 0, {}},
    {"each_delimiter_separates", "1,2;3:4=5*6/7", 8, 7, {1, 2, 3, 4, 5, 6, 7}},
    {"space_does_not_separate", "1 2 3", 8, 1, {1}},
    {"bar_does_not_separate", "1|2", 8, 1, {1}},
    {"signs_spaces_and_hex", " -1, +2 ,0x10", 8, 3, {-1, 2, 16}},
    {"sign_combinations", "-5,-+6,- 7,+-8", 8, 4, {-5, -6, -7, 0}},
    {"radix_restarts_per_element", "0x1x2,12x3,10", 8, 3, {18, 195, 10}},
    {"letters_are_zero", "a,b", 8, 2, {0, 0}},
    {"fraction_ends_integer", "1.5,2", 8, 2, {1, 2}},
    {"each_element_wraps", "4294967295,2147483648", 8, 2, {-1, INT32_MIN}},
    {"count_cuts_elements", "1,2,3", 2, 3, {1, 2}},
    {"count_one", "7,8", 1, 2, {7}},
    {"more_elements_than_places", "1,2,3,4,5,6,7,8,9,10", 8, 10, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"count_zero_stores_nothing", "1,2,3", 0, 3, {}},
    {"negative_count_stores_nothing", "1,2,3", -1, 3, {}},
    {"absent_attribute", nullptr, 8, 0, {}},
};

class IntArrayGetter : public ArrayGettersBase, public testing::WithParamInterface<IntArrayCase> {};

TEST_P(IntArrayGetter, CountsAndStoresElements) {
    const IntArrayCase &row = GetParam();
    holdValue(row.value);
    EXPECT_EQ(XML_getArrayLength(record, "v"), row.length);
    int32_t values[kCapacity];
    for (int32_t &v : values) v = kIntSentinel;
    const int32_t stored = XML_getIntArray(record, "v", values, row.count);
    // Has to stop the test on a mismatch, because the loop below indexes row.stored by this count.
    ASSERT_EQ(stored, static_cast<int32_t>(row.stored.size()));
    // Runs over the whole array rather than just the stored part: with 3 stored, places 3 to 11
    // must still hold the sentinel.
    for (int32_t i = 0; i < kCapacity; ++i) {
        const int32_t expected = i < stored ? row.stored[static_cast<size_t>(i)] : kIntSentinel;
        EXPECT_EQ(values[i], expected) << "place " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, IntArrayGetter, testing::ValuesIn(kIntArrayCases),
                         xmltest::rowName<IntArrayCase>);

struct FloatArrayCase {
    const char *name;
    const char *value;
    int32_t count;
    std::vector<float> stored; // nearest floats of the decimal conversion
};

// Unlike the integer getter, "0x1F" stops at the x and gives 0, and "2.5e3" stops at the e and
// gives 2.5. The hexadecimal literal 0x1.00000001p+31 is 2147483648.5, narrowed to float just as
// the result is.
const FloatArrayCase kFloatArrayCases[] = {
    {"fraction_and_integer", "1.5,2", 8, {1.5f, 2.0f}},
    {"count_cuts_elements", "1,2,3", 2, {1.0f, 2.0f}},
    {"each_delimiter_separates", "-.5;1.25:  3", 8, {-0.5f, 1.25f, 3.0f}},
    {"tenth_rounds_to_nearest_float", "0.1", 8, {static_cast<float>(0.0 + 1.0 / 10.0)}},
    {"no_exponent", "2.5e3,7", 8, {2.5f, 7.0f}},
    {"no_hexadecimal", "0x1F,1a.5", 8, {0.0f, 1.0f}},
    {"negative_zero_keeps_sign", "-0,-", 8, {-0.0f, -0.0f}},
    {"empty_elements_are_zero", ",,", 8, {0.0f, 0.0f}},
    {"integer_part_beyond_31_bits", "2147483648.5", 8, {static_cast<float>(0x1.00000001p+31)}},
    {"coordinate_keeps_its_degrees",
     "-36.84846183015,174.7633315",
     8,
     {static_cast<float>(-(36.0 + 84846183015.0 / 100000000000.0)),
      static_cast<float>(174.0 + 7633315.0 / 10000000.0)}},
    {"count_zero_stores_nothing", "1,2,3", 0, {}},
    {"negative_count_stores_nothing", "1,2,3", -1, {}},
    {"empty_value", "", 8, {}},
    {"absent_attribute", nullptr, 8, {}},
};

class FloatArrayGetter : public ArrayGettersBase,
                         public testing::WithParamInterface<FloatArrayCase> {};

TEST_P(FloatArrayGetter, StoresNearestFloats) {
    const FloatArrayCase &row = GetParam();
    holdValue(row.value);
    float values[kCapacity];
    for (float &v : values) v = kFloatSentinel;
    const int32_t stored = XML_getFloatArray(record, "v", values, row.count);
    ASSERT_EQ(stored, static_cast<int32_t>(row.stored.size()));
    for (int32_t i = 0; i < kCapacity; ++i) {
        const float expected = i < stored ? row.stored[static_cast<size_t>(i)] : kFloatSentinel;
        EXPECT_EQ(values[i], expected) << "place " << i;
        // -0.0f == 0.0f is true, so the comparison above cannot tell them apart; the "-0,-" row
        // depends on this check.
        EXPECT_EQ(std::signbit(values[i]), std::signbit(expected)) << "place " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FloatArrayGetter, testing::ValuesIn(kFloatArrayCases),
                         xmltest::rowName<FloatArrayCase>);

// ---- As an item callback uses them, on a streamed document ----

struct GridSeen {
    int32_t length;
    std::vector<int32_t> cells;
    std::vector<float> weights;
};

// Filled by readGrid and outlives the record, so the checks can run after the record is destroyed.
std::vector<GridSeen> gGrids;

int32_t readGrid(XMLmin *record) {
    // Lets one entry through per grid element: the closing tag of the second grid must not add a
    // fourth.
    if ((record->kind & 1) == 0 || XML_isTag(record, "grid") == 0) return 0;
    GridSeen seen;
    seen.length = XML_getArrayLength(record, "cells");
    int32_t cells[4];
    // The getter runs before assign copies, and its return value bounds the copy, so the unset
    // rest of cells is never read.
    seen.cells.assign(cells, cells + XML_getIntArray(record, "cells", cells, 4));
    float weights[4];
    seen.weights.assign(weights, weights + XML_getFloatArray(record, "w", weights, 4));
    gGrids.push_back(seen);
    return 0;
}

TEST(ArrayGetters, ReadValuesOfCurrentTagInCallback) {
    // The vector is global, so entries from an earlier run in the same process would upset the
    // count.
    gGrids.clear();
    XMLmin *record = new_XMLmin(128, 4);
    ASSERT_NE(record, nullptr);
    record->callback = readGrid;
    // The grids cover mixed delimiters, five cells for four places with an empty "w", and a tag
    // broken by CR LF that has no "cells" at all.
    std::string document = "<doc>\n"
                           "  <grid cells='1,2;3' w=\"0.5, 1.25\"/>\n"
                           "  <grid cells='9,8,7,6,5' w=''>\n"
                           "  </grid>\n"
                           "  <grid\r\n w='-2'/>\n"
                           "</doc>\n";
    FILE *file = xmltest::openBytes(document);
    ASSERT_NE(file, nullptr);
    XML_stream(record, file);
    // XML_stream leaves the stream open, so closing it is up to the test.
    std::fclose(file);
    nul_XMLmin(record);

    // Stops here on a wrong count, since the lines below index three entries.
    ASSERT_EQ(gGrids.size(), 3u);
    EXPECT_EQ(gGrids[0].length, 3);
    EXPECT_EQ(gGrids[0].cells, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(gGrids[0].weights, (std::vector<float>{0.5f, 1.25f}));
    // The length counts all five elements although only four fit into the callback's array.
    EXPECT_EQ(gGrids[1].length, 5);
    EXPECT_EQ(gGrids[1].cells, (std::vector<int32_t>{9, 8, 7, 6}));
    EXPECT_TRUE(gGrids[1].weights.empty());
    EXPECT_EQ(gGrids[2].length, 0);
    EXPECT_TRUE(gGrids[2].cells.empty());
    EXPECT_EQ(gGrids[2].weights, (std::vector<float>{-2.0f}));
}

} // namespace
