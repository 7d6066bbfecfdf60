// The two drivers, XML_stream and XML_get: whole documents through both at
// every buffer size, where a document starts, what a callback may do to the
// record, stopping early, and where the stream stands whenever someone else
// looks at it, also after a stop or a tag that does not fit.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model.h"
#include "test_support.h"

namespace {

using xmltest::Driver;
using xmltest::Item;
using xmltest::recorder;
using xmltest::rowName;

bool isBlank(const std::string &text) {
    return text.find_first_not_of("\t\n\r ") == std::string::npos;
}

// In a row's items: a text that the end of input or a ">" cuts off. It is
// not delivered, except for the pieces that fill the buffer before the
// scanner can see how the text ends.
constexpr int32_t kCutText = -XML_TEXT;

// What a buffer of bufSize bytes makes of a document's items: every text in
// consecutive pieces of bufSize - 1 characters, of which the pieces holding
// only white space are dropped. Texts must hold no line break, whose folding
// restarts with every piece.
std::vector<Item> inPieces(const std::vector<Item> &whole, int32_t bufSize) {
    const size_t limit = static_cast<size_t>(bufSize - 1);
    std::vector<Item> pieces;
    for (const Item &item : whole) {
        if (item.kind != XML_TEXT && item.kind != kCutText) {
            pieces.push_back(item);
            continue;
        }
        for (size_t at = 0; at < item.buf.size(); at += limit) {
            std::string piece = item.buf.substr(at, limit);
            if (item.kind == kCutText && piece.size() < limit) break;
            if (!isBlank(piece)) pieces.push_back(Item{XML_TEXT, item.tag, piece});
        }
    }
    return pieces;
}

struct DocumentCase {
    const char *name;
    std::string document;
    std::vector<Item> items; // as a buffer larger than every text delivers them
    int32_t minBufSize;      // the smallest buffer that holds every tag
};

// Rows print as their names.
using xmltest::operator<<;

const DocumentCase kDocumentCases[] = {
    {"profile",
     "<?xml version='1.0'?>\n<users>\n <user name='Ann'>\n  <param name='Age' value='42'/>\n"
     " </user>\n</users>\n",
     {{XML_START, "?xml", "?xml version='1.0'?"},
      {XML_START, "users", "users"},
      {XML_START, "user", "user name='Ann'"},
      {XML_EMPTY, "param", "param name='Age' value='42'/"},
      {XML_END, "user", "/user"},
      {XML_END, "users", "/users"}},
     29},
    {"mixed_text",
     "<a>one<b>two</b>three</a>",
     {{XML_START, "a", "a"},
      {XML_TEXT, "a", "one"},
      {XML_START, "b", "b"},
      {XML_TEXT, "b", "two"},
      {XML_END, "b", "/b"},
      {XML_TEXT, "b", "three"},
      {XML_END, "a", "/a"}},
     3},
    {"spaces_in_text",
     "<a> x y  z </a><b>\t </b>",
     {{XML_START, "a", "a"},
      {XML_TEXT, "a", " x y  z "},
      {XML_END, "a", "/a"},
      {XML_START, "b", "b"},
      {XML_END, "b", "/b"}},
     3},
    {"long_text",
     "<p>abcdefghijklmnopqrstuvwxyz 0123456789 ABCDEFGHIJ</p><q/>",
     {{XML_START, "p", "p"},
      {XML_TEXT, "p", "abcdefghijklmnopqrstuvwxyz 0123456789 ABCDEFGHIJ"},
      {XML_END, "p", "/p"},
      {XML_EMPTY, "q", "q/"}},
     3},
    {"comments_and_declarations",
     "<!-- c --><r><!DOCTYPE x>t<!-- > -->u</r>",
     {{XML_START, "r", "r"}, {XML_TEXT, "r", "t"}, {XML_TEXT, "r", "u"}, {XML_END, "r", "/r"}},
     11},
    {"cdata_and_subset",
     "<?xml version='1.0'?><!DOCTYPE r [ <!ENTITY e 'a>b'> <!-- > --> ]><r>"
     "<![CDATA[ x > y ]]>t<a/></r>",
     {{XML_START, "?xml", "?xml version='1.0'?"},
      {XML_START, "r", "r"},
      {XML_TEXT, "r", "t"},
      {XML_EMPTY, "a", "a/"},
      {XML_END, "r", "/r"}},
     20},
    {"empty_brackets_and_empty_end_tag",
     "<><a></>x</a>",
     {{XML_START, "a", "a"}, {XML_END, "", "/"}, {XML_TEXT, "", "x"}, {XML_END, "a", "/a"}},
     3},
    {"high_bytes",
     "<\xE9t\xE9 a='\xFF'>caf\xE9</\xE9t\xE9>",
     {{XML_START, "\xE9t\xE9", "\xE9t\xE9 a='\xFF'"},
      {XML_TEXT, "\xE9t\xE9", "caf\xE9"},
      {XML_END, "\xE9t\xE9", "/\xE9t\xE9"}},
     10},
    {"gt_in_text_ends_document",
     "<a>x</a>>ignored<b/>",
     {{XML_START, "a", "a"}, {XML_TEXT, "a", "x"}, {XML_END, "a", "/a"}},
     3},
    {"text_after_last_tag_dropped",
     "<a/>tail",
     {{XML_EMPTY, "a", "a/"}, {kCutText, "a", "tail"}},
     3},
    {"text_before_gt_dropped",
     "<a>abcdefgh>rest<b/>",
     {{XML_START, "a", "a"}, {kCutText, "a", "abcdefgh"}},
     2},
    {"unfinished_tag_dropped", "<a>x<b", {{XML_START, "a", "a"}, {XML_TEXT, "a", "x"}}, 2},
    {"unfinished_comment_dropped", "<a>x<!-- y", {{XML_START, "a", "a"}, {XML_TEXT, "a", "x"}}, 3},
    {"only_comment", "<!-- only -->", {}, 3},
    {"first_byte_space", " <a/>", {}, 2},
    {"first_byte_order_mark", "\xEF\xBB\xBF<a/>", {}, 2},
    {"empty_document", "", {}, 2},
};

class DocumentDrivers : public xmltest::RecorderTestWithParam<DocumentCase> {};

// Both drivers deliver the same items at every buffer size that holds the
// tags; only the cutting of long texts depends on the size.
TEST_P(DocumentDrivers, SameItemsAtEveryBufferSize) {
    const DocumentCase &row = GetParam();
    for (const Item &item : row.items) {
        if (item.kind == XML_TEXT || item.kind == kCutText) {
            ASSERT_EQ(item.buf.find('\n'), std::string::npos);
        }
    }
    const int32_t largest = static_cast<int32_t>(row.document.size()) + 2;
    for (int32_t bufSize = row.minBufSize; bufSize <= largest; ++bufSize) {
        for (Driver driver : {Driver::Stream, Driver::Steps}) {
            SCOPED_TRACE(testing::Message()
                         << xmltest::driverName(driver) << " bufSize " << bufSize);
            EXPECT_EQ(xmltest::streamDocument(row.document, bufSize, driver),
                      inPieces(row.items, bufSize));
        }
    }
    const std::vector<Item> whole = inPieces(row.items, 32768);
    EXPECT_EQ(xmltest::streamDocument(row.document, 32768, Driver::Stream), whole);
    EXPECT_EQ(xmltest::streamDocument(row.document, 32768, Driver::Steps), whole);
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentDrivers, ::testing::ValuesIn(kDocumentCases),
                         rowName<DocumentCase>);

class StreamDriver : public xmltest::RecorderTest {};

TEST_F(StreamDriver, NullStreamReturnsAtOnce) {
    xmltest::Record record(16);
    ASSERT_NE(record.get(), nullptr);
    XML_stream(record.get(), nullptr);
    EXPECT_EQ(record->depth, 0);
    EXPECT_EQ(record->file, nullptr);
    EXPECT_TRUE(recorder().items.empty());
}

// Only a first byte "<" starts a document; any other byte is read and gone,
// and the stream stays open for the caller.
TEST_F(StreamDriver, DocumentStartsOnlyAtLt) {
    for (const std::string input : {"", " <a/>", "\xEF\xBB\xBF<a/>", "a<b/>", "\n<a/>", ">"}) {
        SCOPED_TRACE(::testing::PrintToString(input));
        xmltest::Record record(16);
        ASSERT_NE(record.get(), nullptr);
        FILE *file = xmltest::openBytes(input);
        ASSERT_NE(file, nullptr);
        XML_stream(record.get(), file);
        EXPECT_TRUE(recorder().items.empty());
        EXPECT_EQ(record->file, nullptr);
        EXPECT_EQ(record->depth, 0);
        EXPECT_EQ(record->kind, 0);
        EXPECT_EQ(ftell(file), input.empty() ? 0 : 1);
        EXPECT_EQ(getc(file), input.size() > 1 ? static_cast<unsigned char>(input[1]) : EOF);
        fclose(file);
    }
}

TEST_F(StreamDriver, RestoresFileAndDepth) {
    xmltest::Record record(16, 4);
    ASSERT_NE(record.get(), nullptr);
    FILE *own = xmltest::openBytes("<own/>");
    record->file = own;
    int mark = 0;
    XML_push(record.get(), &mark);
    FILE *file = xmltest::openBytes("<a><b/></a>");
    std::vector<std::pair<FILE *, int32_t>> seen;
    recorder().onItem = [&](XMLmin *r) { seen.emplace_back(r->file, r->depth); };

    XML_stream(record.get(), file);

    const std::vector<std::pair<FILE *, int32_t>> during(3, {file, 2});
    EXPECT_EQ(seen, during);
    EXPECT_EQ(record->file, own);
    EXPECT_EQ(record->depth, 1);
    EXPECT_EQ(record->stack[0], &mark);
    fclose(file);
}

// A callback that leaves buf no room for a character beside the terminator
// ends the document for both drivers: the text scan takes nothing, and no
// text is taken for a chunk that filled buf.
TEST_F(StreamDriver, BufferShrunkToOneByteEndsDocument) {
    xmltest::Record stepped("a>text<b/></a>", 16);
    ASSERT_NE(stepped.get(), nullptr);
    recorder().onItem = [](XMLmin *r) { r->bufSize = 1; };
    EXPECT_EQ(XML_get(stepped.get()), 1);
    EXPECT_EQ(XML_get(stepped.get()), 0);
    stepped->bufSize = 16;

    xmltest::Record streamed(16, 4);
    ASSERT_NE(streamed.get(), nullptr);
    FILE *file = xmltest::openBytes("<a>text<b/></a>");
    XML_stream(streamed.get(), file);
    streamed->bufSize = 16;
    const Item start = {XML_START, "a", "a"}; // once for each driver
    EXPECT_EQ(recorder().items, std::vector<Item>({start, start}));
    fclose(file);
}

TEST_F(StreamDriver, FullStackReadsNothing) {
    xmltest::Record record(16, 1);
    ASSERT_NE(record.get(), nullptr);
    int mark = 0;
    XML_push(record.get(), &mark);
    FILE *file = xmltest::openBytes("<a/>");
    XML_stream(record.get(), file);
    EXPECT_TRUE(recorder().items.empty());
    EXPECT_EQ(ftell(file), 0);
    EXPECT_EQ(record->depth, 1);
    EXPECT_EQ(record->file, nullptr);
    fclose(file);
}

// A callback streams a second document through the same record; the outer
// document goes on after the item, and the record shows the nested
// document's last item when the nested call returns.
TEST_F(StreamDriver, CallbackStreamsNestedDocument) {
    xmltest::Record record(32, 4);
    ASSERT_NE(record.get(), nullptr);
    FILE *outer = xmltest::openBytes("<r><inc/>after<z/></r>");
    FILE *inner = xmltest::openBytes("<n a='1'>inner</n>");
    bool nested = false;
    recorder().onItem = [&](XMLmin *r) {
        if (nested || XML_isTag(r, "inc") != XML_EMPTY) return;
        nested = true;
        XML_stream(r, inner);
        EXPECT_EQ(r->file, outer);
        EXPECT_EQ(r->depth, 1);
        EXPECT_EQ(r->kind, XML_END);
        EXPECT_STREQ(r->tag, "n");
    };

    XML_stream(record.get(), outer);

    const std::vector<Item> expected = {{XML_START, "r", "r"},       {XML_EMPTY, "inc", "inc/"},
                                        {XML_START, "n", "n a='1'"}, {XML_TEXT, "n", "inner"},
                                        {XML_END, "n", "/n"},        {XML_TEXT, "n", "after"},
                                        {XML_EMPTY, "z", "z/"},      {XML_END, "r", "/r"}};
    EXPECT_TRUE(nested);
    EXPECT_EQ(recorder().items, expected);
    EXPECT_EQ(record->file, nullptr);
    EXPECT_EQ(record->depth, 0);
    fclose(inner);
    fclose(outer);
}

// With the only stack entry taken by the outer document, a nested stream
// cannot save the outer one and reads nothing; the outer one goes on.
TEST_F(StreamDriver, NestedStreamOnFullStackReadsNothing) {
    xmltest::Record record(32, 1);
    ASSERT_NE(record.get(), nullptr);
    FILE *outer = xmltest::openBytes("<r><inc/>after</r>");
    FILE *inner = xmltest::openBytes("<n/>");
    recorder().onItem = [&](XMLmin *r) {
        if (XML_isTag(r, "inc") == XML_EMPTY) XML_stream(r, inner);
    };
    XML_stream(record.get(), outer);
    const std::vector<Item> expected = {{XML_START, "r", "r"},
                                        {XML_EMPTY, "inc", "inc/"},
                                        {XML_TEXT, "inc", "after"},
                                        {XML_END, "r", "/r"}};
    EXPECT_EQ(recorder().items, expected);
    EXPECT_EQ(ftell(inner), 0);
    EXPECT_EQ(record->depth, 0);
    fclose(inner);
    fclose(outer);
}

// A callback keeps its own entries on the stack above the stream's.
TEST_F(StreamDriver, CallbackKeepsOwnStackEntries) {
    xmltest::Record record(32, 8);
    ASSERT_NE(record.get(), nullptr);
    FILE *file = xmltest::openBytes("<a><b>t</b><c/></a>");
    std::vector<std::unique_ptr<std::string>> names;
    std::vector<int32_t> depths;
    std::vector<std::string> popped;
    recorder().onItem = [&](XMLmin *r) {
        depths.push_back(r->depth);
        if (r->kind == XML_START) {
            names.push_back(std::make_unique<std::string>(r->tag));
            XML_push(r, names.back().get());
        } else if (r->kind == XML_END) {
            popped.push_back(*static_cast<std::string *>(XML_pop(r)));
        }
    };
    XML_stream(record.get(), file);
    EXPECT_EQ(depths, (std::vector<int32_t>{1, 2, 3, 3, 2, 2}));
    EXPECT_EQ(popped, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(record->depth, 0);
    EXPECT_EQ(record->file, nullptr);
    fclose(file);
}

// ---- the caller's pointer and an early stop ----

// Two records stepped in turn, each callback finding its own state through
// user; the reader leaves the pointer alone.
TEST_F(StreamDriver, CallbackFindsItsStateThroughUser) {
    struct Count {
        std::string names;
    };
    auto collect = [](XMLmin *r) -> int32_t {
        if (r->kind != XML_TEXT) static_cast<Count *>(r->user)->names += r->tag;
        return 0;
    };
    Count counts[2];
    xmltest::Record first("a><b/><c/>", 16);
    xmltest::Record second("x><y/>", 16);
    ASSERT_NE(first.get(), nullptr);
    ASSERT_NE(second.get(), nullptr);
    XMLmin *records[2] = {first.get(), second.get()};
    for (int i = 0; i < 2; ++i) {
        records[i]->callback = collect;
        records[i]->user = &counts[i];
    }
    for (int busy = 2; busy > 0;) {
        busy = 0;
        for (XMLmin *r : records) busy += XML_get(r);
    }
    EXPECT_EQ(counts[0].names, "abc");
    EXPECT_EQ(counts[1].names, "xy");
    EXPECT_EQ(first->user, &counts[0]);
    EXPECT_EQ(second->user, &counts[1]);
}

class StreamStop : public xmltest::RecorderTest {};

// A stop asked for before the stream starts is cleared: the document runs.
TEST_F(StreamStop, ClearedWhenStreamStarts) {
    xmltest::Record record(16);
    ASSERT_NE(record.get(), nullptr);
    FILE *file = xmltest::openBytes("<a><b/></a>");
    record->stop = 1;
    XML_stream(record.get(), file);
    EXPECT_EQ(recorder().items.size(), 3u);
    EXPECT_EQ(record->stop, 0);
    fclose(file);
}

// The chunks of a long text are items of their own: a stop during one ends
// the stream right after it, with the rest of the text unread.
TEST_F(StreamStop, BetweenChunksOfLongText) {
    xmltest::Record record(4);
    ASSERT_NE(record.get(), nullptr);
    FILE *file = xmltest::openBytes("<p>abcdefghij</p><q/>");
    recorder().onItem = [](XMLmin *r) {
        if (std::strcmp(r->buf, "def") == 0) XML_stop(r);
    };
    XML_stream(record.get(), file);
    const std::vector<Item> expected = {
        {XML_START, "p", "p"}, {XML_TEXT, "p", "abc"}, {XML_TEXT, "p", "def"}};
    EXPECT_EQ(recorder().items, expected);
    EXPECT_EQ(record->stop, 1);
    EXPECT_EQ(record->file, nullptr);
    EXPECT_EQ(record->depth, 0);
    char rest[16] = {};
    EXPECT_EQ(fread(rest, 1, sizeof rest - 1, file), 12u);
    EXPECT_STREQ(rest, "ghij</p><q/>");
    fclose(file);
}

// A stop inside a nested stream ends the streams around it too, unless the
// callback that nested clears it once the nested stream has returned.
TEST_F(StreamStop, NestedStopEndsOuterUnlessCleared) {
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "left set");
        xmltest::resetRecorder();
        xmltest::Record record(32, 4);
        ASSERT_NE(record.get(), nullptr);
        FILE *outer = xmltest::openBytes("<r><inc/><after/></r>");
        FILE *inner = xmltest::openBytes("<n><m/><never/></n>");
        recorder().onItem = [&](XMLmin *r) {
            if (XML_isTag(r, "m") != 0) XML_stop(r);
            if (XML_isTag(r, "inc") != XML_EMPTY) return;
            XML_stream(r, inner);
            EXPECT_EQ(r->stop, 1);
            EXPECT_EQ(r->file, outer);
            EXPECT_EQ(r->depth, 1);
            if (clear) r->stop = 0;
        };
        XML_stream(record.get(), outer);
        std::vector<Item> expected = {{XML_START, "r", "r"},
                                      {XML_EMPTY, "inc", "inc/"},
                                      {XML_START, "n", "n"},
                                      {XML_EMPTY, "m", "m/"}};
        if (clear) {
            expected.push_back({XML_EMPTY, "after", "after/"});
            expected.push_back({XML_END, "r", "/r"});
        }
        EXPECT_EQ(recorder().items, expected);
        EXPECT_EQ(record->file, nullptr);
        EXPECT_EQ(record->depth, 0);
        EXPECT_EQ(record->stop, clear ? 0 : 1);
        EXPECT_EQ(getc(inner), '<'); // "<never/>" is still unread
        EXPECT_EQ(getc(outer), clear ? EOF : '<');
        fclose(inner);
        fclose(outer);
    }
}

// Stepping ignores stop: every step runs as it would without one, and still
// takes the whole of a long text.
TEST_F(StreamStop, StepsIgnoreStop) {
    xmltest::Record record("a>x<b/>0123456789</a>", 4);
    ASSERT_NE(record.get(), nullptr);
    recorder().onItem = [](XMLmin *r) { XML_stop(r); };
    int steps = 0;
    while (XML_get(record.get()) == 1) ++steps;
    EXPECT_EQ(steps, 2);
    const std::vector<Item> expected = {{XML_START, "a", "a"},  {XML_TEXT, "a", "x"},
                                        {XML_EMPTY, "b", "b/"}, {XML_TEXT, "b", "012"},
                                        {XML_TEXT, "b", "345"}, {XML_TEXT, "b", "678"},
                                        {XML_TEXT, "b", "9"},   {XML_END, "a", "/a"}};
    EXPECT_EQ(recorder().items, expected);
    EXPECT_EQ(record->stop, 1);
}

class StepDriver : public xmltest::RecorderTest {};

TEST_F(StepDriver, ReturnsZeroAtEnd) {
    xmltest::Record record("a/><b/>", 16);
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(XML_get(record.get()), 1);
    EXPECT_EQ(recorder().items.size(), 1u);
    EXPECT_EQ(XML_get(record.get()), 0);
    EXPECT_EQ(recorder().items.size(), 2u);
    EXPECT_EQ(XML_get(record.get()), 0);
    EXPECT_EQ(recorder().items.size(), 2u);
}

TEST_F(StepDriver, ReturnsZeroAtGtInText) {
    xmltest::Record record("a>x>y<b/>", 16);
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(XML_get(record.get()), 0);
    const std::vector<Item> expected = {{XML_START, "a", "a"}};
    EXPECT_EQ(recorder().items, expected);
    EXPECT_EQ(getc(record->file), 'y');
}

// The text scanner would leave buf empty; the partial tag shows it did not run.
TEST_F(StepDriver, EndInsideTagSkipsTextScan) {
    xmltest::Record record("abc", 16);
    ASSERT_NE(record.get(), nullptr);
    record->kind = XML_START;
    EXPECT_EQ(XML_get(record.get()), 0);
    EXPECT_STREQ(record->buf, "abc");
    EXPECT_EQ(record->kind, 0);
    EXPECT_TRUE(recorder().items.empty());
}

// A record without a stream has nothing to read.
TEST_F(StepDriver, NoStreamEndsAtOnce) {
    xmltest::Record record(16);
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(XML_get(record.get()), 0);
    EXPECT_EQ(record->kind, 0);
    EXPECT_TRUE(recorder().items.empty());
}

// One step takes the tag and every piece of the text after it, so the next
// step starts at a tag.
TEST_F(StepDriver, OneStepTakesWholeLongText) {
    xmltest::Record record("p>abcdefghij</p>", 4);
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(XML_get(record.get()), 1);
    const std::vector<Item> first = {{XML_START, "p", "p"},
                                     {XML_TEXT, "p", "abc"},
                                     {XML_TEXT, "p", "def"},
                                     {XML_TEXT, "p", "ghi"},
                                     {XML_TEXT, "p", "j"}};
    EXPECT_EQ(recorder().items, first);
    EXPECT_EQ(XML_get(record.get()), 0);
    ASSERT_EQ(recorder().items.size(), 6u);
    EXPECT_EQ(recorder().items.back(), (Item{XML_END, "p", "/p"}));
}

// ---- where the stream stands ----

using xmltest::Buffering;
using xmltest::ScratchFile;

const Buffering kBufferings[] = {
    {"unbuffered", _IONBF, 0},  {"one_byte", _IOFBF, 1},   {"two_bytes", _IOFBF, 2},
    {"seven_bytes", _IOFBF, 7}, {"default_buffer", -1, 0},
};

std::string readRest(FILE *file) {
    std::string rest;
    for (int c; (c = getc(file)) != EOF;) rest += static_cast<char>(c);
    return rest;
}

class StreamPosition : public xmltest::RecorderTestWithParam<Buffering> {};

// After a ">" in text ends the document, the caller reads on right after it.
TEST_P(StreamPosition, CallerReadsOnAfterDocument) {
    const std::string document =
        "<r a='x>y'>te<!-- - -->xt<![CDATA[>]]><!DOCTYPE d [<!-- > -->]><b/>>after the end";
    const std::vector<Item> expected = {{XML_START, "r", "r a='x>y'"},
                                        {XML_TEXT, "r", "te"},
                                        {XML_TEXT, "r", "xt"},
                                        {XML_EMPTY, "b", "b/"}};
    for (Driver driver : {Driver::Stream, Driver::Steps}) {
        SCOPED_TRACE(xmltest::driverName(driver));
        xmltest::resetRecorder();
        ScratchFile file(document, GetParam());
        ASSERT_NE(file.get(), nullptr);
        xmltest::Record record(64);
        ASSERT_NE(record.get(), nullptr);
        ASSERT_TRUE(xmltest::runDriver(record.get(), file.get(), driver, document.size()));
        EXPECT_EQ(recorder().items, expected);
        EXPECT_EQ(ftell(file.get()), static_cast<long>(document.find("after")));
        EXPECT_EQ(readRest(file.get()), "after the end");
    }
}

// While the callback runs, the stream stands right after the item: after the
// ">" of a tag, after the "<" that ended a text, after the last character of
// a piece of a long text.
TEST_P(StreamPosition, CallbackSeesPositionAfterItem) {
    const std::string document = "<a x='>'>hello<b/>\n<c>0123456789abcdefghij</c>";
    const long c = static_cast<long>(document.find("<c>") + 3);
    const std::vector<long> expected = {static_cast<long>(document.find("'>'>") + 4),
                                        static_cast<long>(document.find("<b/>") + 1),
                                        static_cast<long>(document.find("<b/>") + 4),
                                        c,
                                        c + 7,
                                        c + 14,
                                        static_cast<long>(document.find("</c>") + 1),
                                        static_cast<long>(document.size())};
    for (Driver driver : {Driver::Stream, Driver::Steps}) {
        SCOPED_TRACE(xmltest::driverName(driver));
        xmltest::resetRecorder();
        ScratchFile file(document, GetParam());
        ASSERT_NE(file.get(), nullptr);
        xmltest::Record record(8);
        ASSERT_NE(record.get(), nullptr);
        std::vector<long> positions;
        recorder().onItem = [&](XMLmin *r) { positions.push_back(ftell(r->file)); };
        ASSERT_TRUE(xmltest::runDriver(record.get(), file.get(), driver, document.size()));
        EXPECT_EQ(positions, expected);
        ASSERT_EQ(recorder().items.size(), 8u);
        EXPECT_EQ(recorder().items[5], (Item{XML_TEXT, "c", "789abcd"}));
    }
}

// A callback that reads from the stream takes those bytes away from the
// reader, exactly as with byte-at-a-time reading.
TEST_P(StreamPosition, CallbackConsumesBytes) {
    const std::string document = "<r><skip>A<x>'E<b/>tail</r>";
    const std::vector<Item> expected = {{XML_START, "r", "r"},
                                        {XML_START, "skip", "skip"},
                                        {XML_EMPTY, "b", "b/"},
                                        {XML_TEXT, "b", "tail"},
                                        {XML_END, "r", "/r"}};
    for (Driver driver : {Driver::Stream, Driver::Steps}) {
        SCOPED_TRACE(xmltest::driverName(driver));
        xmltest::resetRecorder();
        ScratchFile file(document, GetParam());
        ASSERT_NE(file.get(), nullptr);
        xmltest::Record record(16);
        ASSERT_NE(record.get(), nullptr);
        std::string taken;
        recorder().onItem = [&](XMLmin *r) {
            if (XML_isTag(r, "skip") != XML_START) return;
            for (int i = 0; i < 6; ++i) taken += static_cast<char>(getc(r->file));
        };
        ASSERT_TRUE(xmltest::runDriver(record.get(), file.get(), driver, document.size()));
        EXPECT_EQ(taken, "A<x>'E");
        EXPECT_EQ(recorder().items, expected);
    }
}

// Whether the C library can push a byte back into a stream read with the
// reader's unlocked reads. Wine's cannot for an unbuffered stream: its
// unlocked read leaves the stream's count of buffered bytes at -1, and ungetc
// then finds no room.
bool pushesBackAfterUnlockedReads(const Buffering &buffering) {
#ifdef _WIN32
    ScratchFile probe("ab", buffering);
    if (probe.get() == nullptr) return true; // the test's own file check reports it
    _lock_file(probe.get());
    _getc_nolock(probe.get());
    _unlock_file(probe.get());
    return ungetc('q', probe.get()) == 'q';
#else
    static_cast<void>(buffering);
    return true;
#endif
}

// Between steps the caller may look at the stream, peek at a byte and put it
// back, or push back a byte of its own; the next step starts with it.
TEST_P(StreamPosition, CallerReadsBetweenSteps) {
    if (!pushesBackAfterUnlockedReads(GetParam())) {
        GTEST_SKIP() << "this C library cannot push a byte back into a stream of this buffering "
                        "after an unlocked read (_getc_nolock)";
    }
    const std::string document = "<a>1<b>2<c/>3<d/>";
    ScratchFile file(document, GetParam());
    ASSERT_NE(file.get(), nullptr);
    xmltest::Record record(16);
    ASSERT_NE(record.get(), nullptr);
    ASSERT_EQ(getc(file.get()), '<');
    record->file = file.get();

    EXPECT_EQ(XML_get(record.get()), 1);
    EXPECT_EQ(ftell(file.get()), static_cast<long>(document.find("<b>") + 1));
    const int peeked = getc(file.get());
    EXPECT_EQ(peeked, 'b');
    ungetc(peeked, file.get());
    EXPECT_EQ(XML_get(record.get()), 1);
    EXPECT_EQ(ftell(file.get()), static_cast<long>(document.find("<c/>") + 1));
    ASSERT_EQ(ungetc('q', file.get()), 'q');
    EXPECT_EQ(XML_get(record.get()), 1);
    EXPECT_EQ(ftell(file.get()), static_cast<long>(document.find("<d/>") + 1));
    EXPECT_EQ(XML_get(record.get()), 0);
    record->file = nullptr;

    const std::vector<Item> expected = {{XML_START, "a", "a"},    {XML_TEXT, "a", "1"},
                                        {XML_START, "b", "b"},    {XML_TEXT, "b", "2"},
                                        {XML_EMPTY, "qc", "qc/"}, {XML_TEXT, "qc", "3"},
                                        {XML_EMPTY, "d", "d/"}};
    EXPECT_EQ(recorder().items, expected);
}

// A stop during any item leaves the stream exactly where the callback saw it
// during that item, and the document's remaining bytes for the caller.
TEST_P(StreamPosition, StopLeavesStreamAfterItem) {
    const std::string document =
        "<r a='>'>one<!-- c --><b/>\r\n<c>0123456789abcdefghij</c><![CDATA[x]]>two</r>";
    std::vector<long> positions;
    {
        ScratchFile file(document, GetParam());
        ASSERT_NE(file.get(), nullptr);
        xmltest::Record record(8);
        ASSERT_NE(record.get(), nullptr);
        recorder().onItem = [&](XMLmin *r) { positions.push_back(ftell(r->file)); };
        XML_stream(record.get(), file.get());
    }
    const std::vector<Item> all = recorder().items;
    ASSERT_EQ(all.size(), 10u);
    for (size_t stopAt = 0; stopAt < all.size(); ++stopAt) {
        SCOPED_TRACE(testing::Message() << "stop during item " << stopAt);
        xmltest::resetRecorder();
        ScratchFile file(document, GetParam());
        ASSERT_NE(file.get(), nullptr);
        xmltest::Record record(8, 2);
        ASSERT_NE(record.get(), nullptr);
        recorder().onItem = [&](XMLmin *r) {
            if (recorder().items.size() == stopAt + 1) XML_stop(r);
        };
        XML_stream(record.get(), file.get());
        EXPECT_EQ(recorder().items, std::vector<Item>(all.begin(), all.begin() + stopAt + 1));
        EXPECT_EQ(record->file, nullptr);
        EXPECT_EQ(record->depth, 0);
        EXPECT_EQ(ftell(file.get()), positions[stopAt]);
        EXPECT_EQ(readRest(file.get()), document.substr(static_cast<size_t>(positions[stopAt])));
    }
}

// A tag that does not fit buf, with an overflow function set, ends the scan
// and the driver with the stream right after the character that did not fit,
// where byte-at-a-time reading leaves it, at every buffer size; the items
// before it are those of byte-at-a-time reading too.
TEST_P(StreamPosition, OverflowLeavesStreamAfterByte) {
    const std::string document = "<r><a x='>'/>text<long a='1 > 2'\r\n\r\n  b=\"'\" c='"
                                 "0123456789abcdefghij'/>after<b/></r>";
    struct Seen {
        int calls = 0;
        long position = -1;
        int32_t kind = -1;
        size_t length = 0;
        FILE *file = nullptr;
        int32_t depth = -1;
    };
    for (Driver driver : {Driver::Stream, Driver::Steps}) {
        for (int32_t bufSize = 2; bufSize <= static_cast<int32_t>(document.size()) + 1; ++bufSize) {
            SCOPED_TRACE(testing::Message()
                         << xmltest::driverName(driver) << " bufSize " << bufSize);
            bool overflow = false;
            size_t consumed = 0;
            std::vector<Item> expected;
            for (const fuzz::Item &item :
                 fuzz::modelStream(reinterpret_cast<const uint8_t *>(document.data()),
                                   document.size(), bufSize, &overflow, &consumed)) {
                expected.push_back(Item{item.kind, item.tag, item.text});
            }
            xmltest::resetRecorder();
            ScratchFile file(document, GetParam());
            ASSERT_NE(file.get(), nullptr);
            xmltest::Record record(bufSize);
            ASSERT_NE(record.get(), nullptr);
            Seen seen;
            record->user = &seen;
            record->overflow = [](XMLmin *r) -> int32_t {
                auto *s = static_cast<Seen *>(r->user);
                ++s->calls;
                s->position = ftell(r->file);
                s->kind = r->kind;
                s->length = std::strlen(r->buf);
                s->file = r->file;
                s->depth = r->depth;
                return 0;
            };
            ASSERT_TRUE(xmltest::runDriver(record.get(), file.get(), driver, document.size()));

            EXPECT_EQ(recorder().items, expected);
            EXPECT_EQ(seen.calls, overflow ? 1 : 0);
            EXPECT_EQ(ftell(file.get()), static_cast<long>(consumed));
            EXPECT_EQ(readRest(file.get()), document.substr(consumed));
            EXPECT_EQ(record->file, nullptr);
            EXPECT_EQ(record->depth, 0);
            if (!overflow) continue;
            EXPECT_EQ(seen.position, static_cast<long>(consumed));
            EXPECT_EQ(seen.kind, 0);
            EXPECT_EQ(seen.length, static_cast<size_t>(bufSize - 1));
            EXPECT_EQ(seen.file, file.get());
            EXPECT_EQ(seen.depth, driver == Driver::Stream ? 1 : 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Buffering, StreamPosition, ::testing::ValuesIn(kBufferings),
                         rowName<Buffering>);

} // namespace
