// The C++ face, xmlmin.hpp: a Reader owning its record, items as views, typed
// and decoded values, early stops, and exceptions (from the item function or
// for a tag that does not fit) carried out of the reader with the record whole,
// the stream unlocked and the caller's fields untouched.
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "test_support.h"
#include "xmlmin.hpp"

namespace {

static_assert(!std::is_copy_constructible_v<xmlmin::Reader>);
static_assert(!std::is_copy_assignable_v<xmlmin::Reader>);
static_assert(std::is_nothrow_move_constructible_v<xmlmin::Reader>);
static_assert(std::is_nothrow_move_assignable_v<xmlmin::Reader>);

// Whether another thread can take the stream's lock right now; a stream left
// locked by an unwound XML_stream would refuse it.
#ifdef _WIN32
// Windows has no way to try a stream's lock: the other thread takes it and
// gives it back, and a stream left locked keeps it waiting past the deadline.
bool unlockedForOthers(FILE *file) {
    auto released = std::make_shared<std::promise<void>>();
    std::future<void> done = released->get_future();
    std::thread([file, released] {
        _lock_file(file);
        _unlock_file(file);
        released->set_value();
    }).detach();
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}
#else
bool unlockedForOthers(FILE *file) {
    bool taken = false;
    std::thread other([&] {
        if (ftrylockfile(file) == 0) {
            taken = true;
            funlockfile(file);
        }
    });
    other.join();
    return taken;
}
#endif

std::string readRest(FILE *file) {
    std::string rest;
    for (int c; (c = getc(file)) != EOF;) rest += static_cast<char>(c);
    return rest;
}

TEST(CppReader, ItemsAsViews) {
    xmlmin::Reader reader(64, 4);
    FILE *file = xmltest::openBytes("<shelf id='0x1F' gain=\"-2.5e2\" name='north' empty=''>"
                                    "Small &amp; tall</shelf>");
    ASSERT_NE(file, nullptr);
    struct Seen {
        int32_t kind;
        std::string name, text;
        int32_t isShelf;
    };
    std::vector<Seen> seen;
    std::optional<std::string_view> name, empty, missing;
    int32_t id = 0, idDefault = 0;
    double gain = 0, gainDefault = 0;
    reader.stream(file, [&](const xmlmin::Item &item) {
        seen.push_back(
            {item.kind(), std::string(item.name()), std::string(item.text()), item.is("sh?lf")});
        if (item.kind() != XML_START) return;
        EXPECT_EQ(item.record(), reader.record());
        name = item.attribute("name");
        empty = item.attribute("empty");
        missing = item.attribute("missing");
        if (name) EXPECT_EQ(*name, "north"); // a view into buf, valid during the call
        name.reset();
        id = item.attribute("id", -1);
        idDefault = item.attribute("missing", -7);
        gain = item.attribute("gain", 0.0);
        gainDefault = item.attribute("missing", 2.5);
    });
    fclose(file);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, XML_START);
    EXPECT_EQ(seen[0].name, "shelf");
    EXPECT_EQ(seen[0].isShelf, XML_START);
    EXPECT_EQ(seen[1].kind, XML_TEXT);
    EXPECT_EQ(seen[1].text, "Small &amp; tall");
    EXPECT_EQ(seen[1].isShelf, XML_TEXT);
    EXPECT_EQ(seen[2].kind, XML_END);
    EXPECT_EQ(seen[2].text, "/shelf");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(missing.has_value());
    EXPECT_EQ(id, 31);
    EXPECT_EQ(idDefault, -7);
    EXPECT_EQ(gain, -250.0);
    EXPECT_EQ(gainDefault, 2.5);
}

TEST(CppReader, MovesOwnership) {
    xmlmin::Reader first(16);
    XMLmin *record = first.record();
    xmlmin::Reader second(std::move(first));
    EXPECT_EQ(second.record(), record);
    EXPECT_EQ(first.record(), nullptr); // NOLINT(bugprone-use-after-move): moved-from owns nothing
    xmlmin::Reader third(32);
    third = std::move(second); // releases third's own record
    EXPECT_EQ(third.record(), record);
    third = std::move(third);
    EXPECT_EQ(third.record(), record);
}

// The item function is called where it lives, so its state is the caller's.
TEST(CppReader, CallsTheGivenFunctionObject) {
    struct Counter {
        int items = 0;
        void operator()(const xmlmin::Item &) { ++items; }
    } counter;
    xmlmin::Reader reader(16);
    FILE *file = xmltest::openBytes("<a>x<b/></a>");
    reader.stream(file, counter);
    fclose(file);
    EXPECT_EQ(counter.items, 4);
}

TEST(CppReader, StopEndsStreamAfterItem) {
    xmlmin::Reader reader(16);
    FILE *file = xmltest::openBytes("<a><b/><c/></a>");
    std::vector<std::string> names;
    reader.stream(file, [&](const xmlmin::Item &item) {
        names.emplace_back(item.name());
        if (item.is("b") != 0) reader.stop();
    });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(readRest(file), "<c/></a>");
    fclose(file);
}

// An exception from the item function ends the stream and leaves stream()
// once the record is as before: file and depth restored, callback and user
// the caller's again, the stream unlocked and standing right after the item.
// The caller closes the stream once, and the same Reader streams on.
TEST(CppReader, ExceptionLeavesRecordWholeAndStreamUnlocked) {
    xmlmin::Reader reader(16, 4);
    XMLmin *record = reader.record();
    int mine = 0;
    record->user = &mine;
    FILE *file = xmltest::openBytes("<a><bad/>rest<c/></a>");
    ASSERT_NE(file, nullptr);
    int calls = 0;
    EXPECT_THROW(reader.stream(file,
                               [&](const xmlmin::Item &item) {
                                   ++calls;
                                   if (item.is("bad") != 0) throw std::runtime_error("bad item");
                               }),
                 std::runtime_error);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(record->file, nullptr);
    EXPECT_EQ(record->depth, 0);
    EXPECT_EQ(record->callback, &XML_processTag);
    EXPECT_EQ(record->user, &mine);
    EXPECT_TRUE(unlockedForOthers(file));

    EXPECT_EQ(readRest(file), "rest<c/></a>");
    EXPECT_EQ(fclose(file), 0);

    FILE *next = xmltest::openBytes("<x><y/></x>");
    std::vector<std::string> names;
    reader.stream(next, [&](const xmlmin::Item &item) { names.emplace_back(item.name()); });
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "x"}));
    EXPECT_EQ(fclose(next), 0);
}

// An exception in a nested stream leaves both streams, each restored.
TEST(CppReader, ExceptionFromNestedStreamLeavesBoth) {
    xmlmin::Reader reader(32, 4);
    FILE *outer = xmltest::openBytes("<r><inc/><never/></r>");
    FILE *inner = xmltest::openBytes("<n><boom/></n>");
    std::vector<std::string> names;
    bool outerRestored = false;
    auto onItem = [&](const xmlmin::Item &item) {
        names.emplace_back(item.name());
        if (item.is("boom") != 0) throw std::logic_error("boom");
        if (item.is("inc") == 0) return;
        try {
            reader.stream(inner, [&](const xmlmin::Item &nested) {
                names.emplace_back(nested.name());
                if (nested.is("boom") != 0) throw std::logic_error("boom");
            });
        } catch (...) {
            outerRestored = reader.record()->file == outer && reader.record()->depth == 1;
            throw;
        }
    };
    EXPECT_THROW(reader.stream(outer, onItem), std::logic_error);
    EXPECT_TRUE(outerRestored);
    EXPECT_EQ(names, (std::vector<std::string>{"r", "inc", "n", "boom"}));
    EXPECT_EQ(reader.record()->file, nullptr);
    EXPECT_EQ(reader.record()->depth, 0);
    EXPECT_TRUE(unlockedForOthers(outer));
    EXPECT_TRUE(unlockedForOthers(inner));
    EXPECT_EQ(readRest(outer), "<never/></r>");
    fclose(inner);
    fclose(outer);
}

// ---- Capacities ----

struct CapacityRow {
    const char *name;
    int32_t bufSize, stackSize;
};
void PrintTo(const CapacityRow &row, std::ostream *out) { *out << row.name; }

class CppReaderCapacity : public ::testing::TestWithParam<CapacityRow> {};

// Out of range is the caller's mistake, not a shortage of memory.
TEST_P(CppReaderCapacity, OutOfRangeThrowsInvalidArgument) {
    const CapacityRow &row = GetParam();
    EXPECT_THROW(xmlmin::Reader(row.bufSize, row.stackSize), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Rows, CppReaderCapacity,
                         ::testing::Values(CapacityRow{"bufSize1", 1, 64},
                                           CapacityRow{"bufSize0", 0, 64},
                                           CapacityRow{"bufSizeNegative", -8, 64},
                                           CapacityRow{"bufSize32769", 32769, 64},
                                           CapacityRow{"bufSize65536", 65536, 64},
                                           CapacityRow{"stackSize0", 64, 0},
                                           CapacityRow{"stackSizeNegative", 64, -1}),
                         xmltest::rowName<CapacityRow>);

TEST(CppReader, CapacitiesAtTheirLimitsAndDefaults) {
    xmlmin::Reader smallest(2, 1);
    EXPECT_EQ(smallest.record()->bufSize, 2);
    EXPECT_EQ(smallest.record()->stackSize, 1);
    xmlmin::Reader largest(32768, 1);
    EXPECT_EQ(largest.record()->bufSize, 32768);
    xmlmin::Reader defaults;
    EXPECT_EQ(defaults.record()->bufSize, 8192);
    EXPECT_EQ(defaults.record()->stackSize, 64);
    EXPECT_EQ(defaults.options(), 0u);
    defaults.setOptions(XMLMIN_STANDARD);
    EXPECT_EQ(defaults.record()->options, XMLMIN_STANDARD); // the record's field is the one place
    defaults.record()->options = 0;
    EXPECT_EQ(defaults.options(), 0u);
}

// ---- The caller's fields ----

int32_t callersCallback(XMLmin *) { return 0; }
int callersOverflowCalls = 0;
int32_t callersOverflow(XMLmin *) {
    ++callersOverflowCalls;
    return 0;
}

// What the record holds of the caller's: every field but those the reader
// changes while it reads (file, buf's text, kind, tag, depth, level, ending)
// and the three the face borrows.
struct CallersFields {
    char *buf;
    int32_t bufSize;
    void **stack;
    int32_t stackSize;
    void *user;
    uint32_t options;

    explicit CallersFields(const XMLmin *record)
        : buf(record->buf), bufSize(record->bufSize), stack(record->stack),
          stackSize(record->stackSize), user(record->user), options(record->options) {}
    bool operator==(const CallersFields &o) const {
        return buf == o.buf && bufSize == o.bufSize && stack == o.stack &&
               stackSize == o.stackSize && user == o.user && options == o.options;
    }
};

// The caller's own callback, overflow function, stop and user pointer, set
// before stream(), as a program that also uses the record from C has them.
struct CallersRecord {
    int mine = 0;
    explicit CallersRecord(XMLmin *record) {
        record->user = &mine;
        record->callback = callersCallback;
        record->overflow = callersOverflow;
        record->stop = 7;
    }
};

// The record as stream() must leave it, whatever ended the stream.
::testing::AssertionResult restored(const XMLmin *record, const CallersRecord &caller,
                                    const CallersFields &fields) {
    if (record->file != nullptr) return ::testing::AssertionFailure() << "file left set";
    if (record->depth != 0) return ::testing::AssertionFailure() << "depth " << record->depth;
    if (record->callback != callersCallback) return ::testing::AssertionFailure() << "callback";
    if (record->overflow != callersOverflow) return ::testing::AssertionFailure() << "overflow";
    if (record->stop != 7) return ::testing::AssertionFailure() << "stop " << record->stop;
    if (record->user != &caller.mine) return ::testing::AssertionFailure() << "user";
    if (!(CallersFields(record) == fields)) return ::testing::AssertionFailure() << "fields";
    return ::testing::AssertionSuccess();
}

// Every field of the caller's stays as it was while stream() runs, in a
// nested stream too: a program's overflow handler or state found through
// user keeps working beside the face.
TEST(CppReader, CallersFieldsStayTheirsInsideStream) {
    xmlmin::Reader reader(32, 4);
    XMLmin *record = reader.record();
    CallersRecord caller(record);
    record->options = XMLMIN_STANDARD; // what both rules read alike below
    const CallersFields fields(record);
    FILE *outer = xmltest::openBytes("<r><inc/><after/></r>");
    FILE *inner = xmltest::openBytes("<n><m/></n>");
    int items = 0, fieldsChanged = 0, userSeen = 0;
    auto check = [&](const xmlmin::Item &item) {
        ++items;
        if (!(CallersFields(item.record()) == fields)) ++fieldsChanged;
        if (item.record()->user == &caller.mine) ++userSeen;
    };
    reader.stream(outer, [&](const xmlmin::Item &item) {
        check(item);
        if (item.is("inc") != 0) reader.stream(inner, check);
    });
    EXPECT_EQ(items, 4 + 3);
    EXPECT_EQ(fieldsChanged, 0);
    EXPECT_EQ(userSeen, items);
    EXPECT_TRUE(restored(record, caller, fields));
    EXPECT_EQ(callersOverflowCalls, 0);
    fclose(inner);
    fclose(outer);
}

// A stop in a nested stream ends that stream only: the face puts stop back
// when the nested stream() returns.
TEST(CppReader, StopInNestedStreamEndsOnlyThatStream) {
    xmlmin::Reader reader(32, 4);
    FILE *outer = xmltest::openBytes("<r><inc/><after/></r>");
    FILE *inner = xmltest::openBytes("<n><m/><never/></n>");
    std::vector<std::string> names;
    reader.stream(outer, [&](const xmlmin::Item &item) {
        names.emplace_back(item.name());
        if (item.is("inc") == 0) return;
        reader.stream(inner, [&](const xmlmin::Item &nested) {
            names.emplace_back(nested.name());
            if (nested.is("m") != 0) reader.stop();
        });
    });
    EXPECT_EQ(names, (std::vector<std::string>{"r", "inc", "n", "m", "after", "r"}));
    EXPECT_EQ(readRest(inner), "<never/></n>");
    fclose(inner);
    fclose(outer);
}

// ---- Tags that do not fit ----

struct OverflowRow {
    const char *name;
    int32_t bufSize;
    std::string document;
    std::vector<std::string> before; // names delivered before the long tag
    std::string rest;                // what the stream still holds afterwards
};
void PrintTo(const OverflowRow &row, std::ostream *out) { *out << row.name; }

class CppReaderOverflow : public ::testing::TestWithParam<OverflowRow> {};

// The tag throws overflow_error out of stream(), nothing is printed or ended,
// the caller's overflow function is not called, and the same Reader reads
// the next document whole.
TEST_P(CppReaderOverflow, ThrowsAndLeavesReaderWhole) {
    const OverflowRow &row = GetParam();
    xmlmin::Reader reader(row.bufSize, 4);
    XMLmin *record = reader.record();
    CallersRecord caller(record);
    const CallersFields fields(record);
    callersOverflowCalls = 0;
    FILE *file = xmltest::openBytes(row.document);
    ASSERT_NE(file, nullptr);
    std::vector<std::string> names;
    bool threw = false;
    try {
        reader.stream(file, [&](const xmlmin::Item &item) { names.emplace_back(item.name()); });
    } catch (const xmlmin::overflow_error &error) {
        threw = true;
        const std::length_error &asLength = error; // the standard's kind of error
        EXPECT_NE(std::string(asLength.what()).find(std::to_string(row.bufSize)),
                  std::string::npos);
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(names, row.before);
    EXPECT_TRUE(restored(record, caller, fields));
    EXPECT_EQ(callersOverflowCalls, 0);
    EXPECT_TRUE(unlockedForOthers(file));
    EXPECT_EQ(readRest(file), row.rest);
    EXPECT_EQ(fclose(file), 0);

    FILE *next = xmltest::openBytes("<x>"); // what a buffer of 2 holds
    names.clear();
    reader.stream(next, [&](const xmlmin::Item &item) { names.emplace_back(item.name()); });
    EXPECT_EQ(names, (std::vector<std::string>{"x"}));
    EXPECT_EQ(fclose(next), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CppReaderOverflow,
    ::testing::Values(
        // A buffer of 2 holds one character: "ab" is one too many.
        OverflowRow{"bufSize2", 2, "<a><ab/></a>", {"a"}, "/></a>"},
        OverflowRow{"bufSize3FirstTag", 3, "<abc/>", {}, "/>"},
        OverflowRow{
            "bufSize16", 16, "<r><item name='0123456789'/><z/></r>", {"r"}, "56789'/><z/></r>"},
        OverflowRow{"bufSize64QuotedRun",
                    64,
                    "<r><t v='" + std::string(80, 'x') + "'/></r>",
                    {"r"},
                    std::string(80 - 59, 'x') + "'/></r>"},
        OverflowRow{"bufSize8192",
                    8192,
                    "<r>text<svg d='" + std::string(13191, 'M') + "'/></r>",
                    {"r", "r"},
                    std::string(13191 - 8185, 'M') + "'/></r>"}),
    xmltest::rowName<OverflowRow>);

// ---- Exceptions from the item function ----

// Throwing at each item in turn: stream() rethrows it with the record
// restored, and the stream stands right after that item.
TEST(CppReader, ThrowAtEveryItemOfADocument) {
    const std::string document = "<a><b x='1'>text<c/></b>more</a>";
    // Where the stream stands after each item: after a tag's ">", after the
    // "<" that ends a text.
    const std::vector<std::string> rests = {"<b x='1'>text<c/></b>more</a>",
                                            "text<c/></b>more</a>",
                                            "c/></b>more</a>",
                                            "</b>more</a>",
                                            "more</a>",
                                            "/a>",
                                            ""};
    xmlmin::Reader reader(32, 4);
    XMLmin *record = reader.record();
    CallersRecord caller(record);
    const CallersFields fields(record);
    for (size_t at = 0; at < rests.size(); ++at) {
        SCOPED_TRACE("throw at item " + std::to_string(at));
        FILE *file = xmltest::openBytes(document);
        ASSERT_NE(file, nullptr);
        size_t calls = 0;
        EXPECT_THROW(reader.stream(file,
                                   [&](const xmlmin::Item &) {
                                       if (calls++ == at) throw std::out_of_range("item");
                                   }),
                     std::out_of_range);
        EXPECT_EQ(calls, at + 1);
        EXPECT_TRUE(restored(record, caller, fields));
        EXPECT_TRUE(unlockedForOthers(file));
        EXPECT_EQ(readRest(file), rests[at]);
        EXPECT_EQ(fclose(file), 0);
    }
}

// An exception or an overflow in a nested stream at each inner item leaves
// the nested stream() restored; the outer function catches it, and the outer
// stream goes on to its end.
struct NestedRow {
    const char *name;
    int32_t bufSize;
    std::string inner;
    size_t innerItems; // items delivered before the inner document ends
    bool overflow;     // the inner document ends at a tag that does not fit
};
void PrintTo(const NestedRow &row, std::ostream *out) { *out << row.name; }

class CppReaderNested : public ::testing::TestWithParam<NestedRow> {};

TEST_P(CppReaderNested, CaughtInOuterFunctionOuterStreamGoesOn) {
    const NestedRow &row = GetParam();
    const size_t throws = row.overflow ? 1 : row.innerItems;
    for (size_t at = 0; at < throws; ++at) {
        SCOPED_TRACE("throw at inner item " + std::to_string(at));
        xmlmin::Reader reader(row.bufSize, 4);
        XMLmin *record = reader.record();
        CallersRecord caller(record);
        const CallersFields fields(record);
        FILE *outer = xmltest::openBytes("<r><inc/><after/>tail</r>");
        FILE *inner = xmltest::openBytes(row.inner);
        std::vector<std::string> outerNames;
        size_t innerCalls = 0;
        bool caught = false, outerWhole = false;
        reader.stream(outer, [&](const xmlmin::Item &item) {
            outerNames.emplace_back(item.kind() == XML_TEXT ? std::string(item.text())
                                                            : std::string(item.name()));
            if (item.is("inc") == 0) return;
            try {
                reader.stream(inner, [&](const xmlmin::Item &) {
                    if (!row.overflow && innerCalls == at) {
                        ++innerCalls;
                        throw std::runtime_error("inner");
                    }
                    ++innerCalls;
                });
            } catch (const std::runtime_error &) {
                caught = !row.overflow;
            } catch (const xmlmin::overflow_error &) {
                caught = row.overflow;
            }
            outerWhole = record->file == outer && record->depth == 1 && record->stop == 0 &&
                         record->user == &caller.mine;
        });
        EXPECT_TRUE(caught);
        EXPECT_TRUE(outerWhole);
        EXPECT_EQ(innerCalls, row.overflow ? row.innerItems : at + 1);
        EXPECT_EQ(outerNames, (std::vector<std::string>{"r", "inc", "after", "tail", "r"}));
        EXPECT_TRUE(restored(record, caller, fields));
        EXPECT_TRUE(unlockedForOthers(inner));
        EXPECT_TRUE(unlockedForOthers(outer));
        fclose(inner);
        fclose(outer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CppReaderNested,
    ::testing::Values(NestedRow{"ThrowAtEachItem", 32, "<n><m k='v'/>text</n>", 4, false},
                      NestedRow{"OverflowAfterTwoItems", 16, "<n><m/><long name='0123456789'/></n>",
                                2, true}),
    xmltest::rowName<NestedRow>);

// Each exception and each overflow used to cost a stack entry, so that a
// Reader read nothing after as many as its stack holds.
TEST(CppReader, HundredThrowsAndOverflowsThenAGoodDocument) {
    xmlmin::Reader reader(16, 4);
    XMLmin *record = reader.record();
    for (int i = 0; i < 100; ++i) {
        FILE *file = xmltest::openBytes("<a><b/></a>");
        EXPECT_THROW(reader.stream(file, [](const xmlmin::Item &) { throw 42; }), int);
        fclose(file);
        FILE *longTag = xmltest::openBytes("<a><overlong-tag-name/></a>");
        EXPECT_THROW(reader.stream(longTag, [](const xmlmin::Item &) {}), xmlmin::overflow_error);
        fclose(longTag);
    }
    EXPECT_EQ(record->depth, 0);
    EXPECT_EQ(record->file, nullptr);
    FILE *good = xmltest::openBytes("<a><b/>t<c></c></a>");
    int items = 0;
    reader.stream(good, [&](const xmlmin::Item &) { ++items; });
    EXPECT_EQ(items, 6);
    fclose(good);
}

// ---- Typed attributes ----

// attribute(name, dflt) gives T itself for every arithmetic type, reads a
// present value as XML_getInt or XML_getDouble does, and gives dflt unchanged
// when the attribute is absent, even where dflt is beyond what either reads.
template <class T> void expectTyped(const xmlmin::Item &item, const char *name, T dflt, T want) {
    static_assert(std::is_same_v<decltype(item.attribute(name, dflt)), T>);
    const T got = item.attribute(name, dflt);
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << name;
            return;
        }
    }
    EXPECT_EQ(got, want) << name << " as " << typeid(T).name();
}

template <class Item, class = void> struct TakesBoolDefault : std::false_type {};
template <class Item>
struct TakesBoolDefault<Item,
                        std::void_t<decltype(std::declval<const Item &>().attribute("x", true))>>
    : std::true_type {};
static_assert(!TakesBoolDefault<xmlmin::Item>::value, "bool is left out");

TEST(CppReader, TypedAttributesForEveryArithmeticType) {
    xmlmin::Reader reader(128, 2);
    FILE *file = xmltest::openBytes("<v neg='-2' hex='0x1F' big='4294967297' "
                                    "real='-2.5e2' tenth='0.1' empty=''/>");
    int tags = 0;
    reader.stream(file, [&](const xmlmin::Item &item) {
        ++tags;
        // Integral types: XML_getInt's value, converted.
        expectTyped<short>(item, "neg", 0, -2);
        expectTyped<unsigned short>(item, "neg", 0, static_cast<unsigned short>(-2));
        expectTyped<int>(item, "hex", 0, 31);
        expectTyped<unsigned>(item, "neg", 0u, 4294967294u);
        expectTyped<long>(item, "neg", 0L, -2L);
        expectTyped<unsigned long>(item, "hex", 0UL, 31UL);
        expectTyped<long long>(item, "big", 0LL, 1LL); // 32 bits wrap, as XML_getInt does
        expectTyped<unsigned long long>(item, "neg", 0ULL, static_cast<unsigned long long>(-2LL));
        expectTyped<signed char>(item, "hex", 0, 31);
        expectTyped<char>(item, "hex", 0, 31);
        expectTyped<int32_t>(item, "empty", -1, 0); // present but empty
        // Floating types: XML_getDouble's value, converted.
        expectTyped<float>(item, "tenth", 0.f, static_cast<float>(0.1));
        expectTyped<double>(item, "real", 0.0, -250.0);
        expectTyped<long double>(item, "tenth", 0.0L, static_cast<long double>(0.1));
        expectTyped<double>(item, "hex", 0.0, 1.0); // XML_getReal passes over "x" and "F"
        // Absent: dflt unchanged, also beyond 32 bits or a double's range.
        expectTyped<long long>(item, "missing", LLONG_MIN, LLONG_MIN);
        expectTyped<unsigned long long>(item, "missing", ULLONG_MAX, ULLONG_MAX);
        expectTyped<unsigned>(item, "missing", UINT_MAX, UINT_MAX);
        expectTyped<long double>(item, "missing", LDBL_MAX, LDBL_MAX);
        expectTyped<float>(item, "missing", std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::quiet_NaN());
    });
    EXPECT_EQ(tags, 1);
    fclose(file);
}

// ---- Decoded access ----

struct DecodedRow {
    const char *name;
    int32_t kind; // the item's kind, held by hand
    std::string raw;
    std::string decoded;
};
void PrintTo(const DecodedRow &row, std::ostream *out) { *out << row.name; }

class CppItemDecoded : public xmltest::HeldTagTest,
                       public ::testing::WithParamInterface<DecodedRow> {};

// Into a caller's buffer: exactly room for the raw text and a NUL suffices,
// one byte less writes nothing; as a string; a CDATA text stays as it is.
TEST_P(CppItemDecoded, TextIntoBufferAndAsString) {
    const DecodedRow &row = GetParam();
    hold(row.raw);
    record->kind = row.kind;
    const xmlmin::Item item(record);

    std::vector<char> out(row.raw.size() + 1, '#');
    const std::optional<std::string_view> fits = item.decodedText(out.data(), out.size());
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(*fits, row.decoded);
    EXPECT_EQ(fits->data(), out.data());
    EXPECT_EQ(out[fits->size()], '\0');

    std::vector<char> tight(row.raw.size(), '#');
    EXPECT_FALSE(item.decodedText(tight.data(), tight.size()).has_value());
    EXPECT_EQ(std::string(tight.begin(), tight.end()), std::string(row.raw.size(), '#'));

    char fixed[64];
    EXPECT_EQ(item.decodedText(fixed).value_or("(none)"), row.decoded);
    EXPECT_EQ(item.decodedText(), row.decoded);
    EXPECT_EQ(item.text(), row.raw); // buf keeps the document's bytes
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CppItemDecoded,
    ::testing::Values(DecodedRow{"Entities", XML_TEXT, "Fish &amp; Chips &lt;3", "Fish & Chips <3"},
                      DecodedRow{"CharacterReferences", XML_TEXT, "&#65;&#x42;&#X63;", "ABc"},
                      DecodedRow{"UnknownStays", XML_TEXT, "&nbsp;&amp", "&nbsp;&amp"},
                      DecodedRow{"Plain", XML_TEXT, "plain", "plain"},
                      DecodedRow{"CdataIsLiteral", XML_TEXT | XML_CDATA, "a &amp; b &lt;",
                                 "a &amp; b &lt;"}),
    xmltest::rowName<DecodedRow>);

TEST(CppItem, DecodedAttribute) {
    xmlmin::Reader reader(128, 2);
    FILE *file = xmltest::openBytes("<t title='Fish &amp; Chips' empty='' raw=\"&quot;q&quot;\"/>");
    int tags = 0;
    reader.stream(file, [&](const xmlmin::Item &item) {
        ++tags;
        char out[128];
        EXPECT_EQ(item.decodedAttribute("title", out).value_or("(none)"), "Fish & Chips");
        EXPECT_EQ(item.decodedAttribute("raw", out, sizeof out).value_or("(none)"), "\"q\"");
        EXPECT_EQ(item.decodedAttribute("empty", out).value_or("(none)"), "");
        EXPECT_FALSE(item.decodedAttribute("missing", out).has_value());
        // Room for the raw value and its NUL, or nothing is written.
        char exact[sizeof "Fish &amp; Chips"];
        EXPECT_EQ(item.decodedAttribute("title", exact).value_or("(none)"), "Fish & Chips");
        char tight[sizeof "Fish &amp; Chips" - 1] = "untouched";
        EXPECT_FALSE(item.decodedAttribute("title", tight).has_value());
        EXPECT_STREQ(tight, "untouched");
        EXPECT_EQ(item.decodedAttribute("title"), std::optional<std::string>("Fish & Chips"));
        EXPECT_EQ(item.decodedAttribute("missing"), std::nullopt);
        // The raw value is still there for the next reader of buf.
        EXPECT_EQ(item.attribute("title").value_or(""), "Fish &amp; Chips");
    });
    EXPECT_EQ(tags, 1);
    fclose(file);
}

// The span decoder that Item and the program use: start in the high half,
// read as signed, length in the low half.
TEST(CppItem, AttributeSpanHalves) {
    static_assert(xmlmin::AttributeSpan(static_cast<int32_t>(0x000B0003)).start == 11);
    static_assert(xmlmin::AttributeSpan(static_cast<int32_t>(0x000B0003)).length == 3);
    static_assert(xmlmin::AttributeSpan(static_cast<int32_t>(0x000B0003)).end() == 14);
    static_assert(xmlmin::AttributeSpan(static_cast<int32_t>(0x7FFFFFFFu)).start == 32767);
    static_assert(xmlmin::AttributeSpan(static_cast<int32_t>(0x7FFFFFFFu)).length == 65535);
    static_assert(xmlmin::AttributeSpan(0).length == 0);
    xmlmin::Reader reader(64, 1);
    FILE *file = xmltest::openBytes("<user name='Bob' age=\"17\"/>");
    std::string name, age;
    reader.stream(file, [&](const xmlmin::Item &item) {
        const char *buf = item.record()->buf;
        const xmlmin::AttributeSpan at(XML_attribute(item.record(), "name"));
        name.assign(buf + at.start, static_cast<size_t>(at.length));
        const xmlmin::AttributeSpan years(XML_attribute(item.record(), "age"));
        age.assign(buf + years.start, buf + years.end());
    });
    EXPECT_EQ(name, "Bob");
    EXPECT_EQ(age, "17");
    fclose(file);
}

} // namespace
