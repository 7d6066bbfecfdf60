// The C++ face, xmlmin.hpp: a Reader owning its record, items as views, early
// stops, and exceptions from the item function carried out of the reader with
// the record whole and the stream unlocked.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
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

TEST(CppReader, CapacitiesOutOfRangeThrowBadAlloc) {
    EXPECT_THROW(xmlmin::Reader(1), std::bad_alloc);
    EXPECT_THROW(xmlmin::Reader(64, 0), std::bad_alloc);
    xmlmin::Reader defaults;
    EXPECT_EQ(defaults.record()->bufSize, 8192);
    EXPECT_EQ(defaults.record()->stackSize, 64);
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

} // namespace
