// Helpers shared by the reader's unit tests: byte streams, a recording item
// callback and the two ways of running a document through a record.
#ifndef XMLMIN_TEST_SUPPORT_H
#define XMLMIN_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "model.h"
#include "xmlmin.h"

namespace xmltest {

// The bytes of a string literal, NUL bytes included: bytes("a\0b") has 3.
template <size_t N> std::string bytes(const char (&text)[N]) { return std::string(text, N - 1); }

// A read stream over a copy of the given bytes (NUL bytes allowed). The copy
// belongs to the stream, so fclose (or nul_XMLmin) releases everything.
FILE *openBytes(const char *data, size_t length);
FILE *openBytes(const std::string &data);

// A read stream served by the test's own functions: read returns the bytes it
// stored in out (at most size), 0 at the end, or -1 for a read error; close,
// when given, runs once at fclose. Only where the C library offers such
// streams; elsewhere openServed returns null and the tests that need one skip
// with kNoServedStreams as the reason.
struct StreamServer {
    long (*read)(void *cookie, char *out, size_t size);
    int (*close)(void *cookie);
};
bool haveServedStreams();
FILE *openServed(void *cookie, const StreamServer &server);
extern const char *const kNoServedStreams;

// A served stream over a copy of the bytes whose every read fails from byte
// failAt on (at or past the end too, so that the end of input is a read
// error there); null where served streams are missing.
FILE *openFailing(const std::string &bytes, size_t failAt);

// One delivered item as the callback saw it: kind, tag and buf up to its NUL.
struct Item {
    int32_t kind;
    std::string tag;
    std::string buf;
};
bool operator==(const Item &a, const Item &b);
inline bool operator!=(const Item &a, const Item &b) { return !(a == b); }
void PrintTo(const Item &item, std::ostream *out);

// The items delivered since the last reset. The callback has no user pointer,
// so the recorder is one process-wide object; every fixture resets it.
struct Recorder {
    std::vector<Item> items;
    std::vector<int32_t> levels; // record->level during each item's callback
    // Runs inside the callback after the item is recorded, when set; lets a
    // test read attributes, the stream position or the stack while the item
    // is current.
    std::function<void(XMLmin *)> onItem;
};
Recorder &recorder();
void resetRecorder();

// The item callback that records into recorder().
int32_t recordItem(XMLmin *record);

// A record with recordItem installed, destroyed (closing its file) at scope end.
class Record {
  public:
    explicit Record(int32_t bufSize, int32_t stackSize = 8);
    // The same, with record->file reading the given bytes.
    Record(const std::string &input, int32_t bufSize, int32_t stackSize = 8);
    ~Record();
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    XMLmin *get() const { return record_; }
    XMLmin *operator->() const { return record_; }

  private:
    XMLmin *record_;
};

// XML_stream runs the whole document; Steps has the caller read the first "<"
// itself and then call XML_get until it returns 0.
enum class Driver { Stream, Steps };
const char *driverName(Driver driver);
void PrintTo(Driver driver, std::ostream *out);

// Runs the document that file reads through the record with the chosen
// driver. The stream stays open where the reader left it, and record->file
// is null afterwards. Steps goes on only after a first "<" and fails the test
// after more steps than the document has bytes, since each step that returns
// 1 consumes a tag; returns whether the document started (always true for
// Stream, which reads the first byte itself).
bool runDriver(XMLmin *record, FILE *file, Driver driver, size_t documentSize);

// Runs the document through a fresh record of the given text capacity with the
// chosen driver and returns the items delivered (the recorder is reset first).
// streamDocument reads from a memory stream over the document; streamFile
// from the given stream, which stays open where the reader left it, with the
// given overflow function in the record.
std::vector<Item> streamDocument(const std::string &document, int32_t bufSize, Driver driver);
std::vector<Item> streamFile(FILE *file, size_t documentSize, int32_t bufSize, Driver driver,
                             XML_Callback overflow = nullptr, uint32_t options = 0);

// The model's items (model.h) as the recorder keeps them, and the level
// each callback saw.
std::vector<Item> itemsOf(const std::vector<fuzz::Item> &items);
std::vector<int32_t> levelsOf(const std::vector<fuzz::Item> &items);

// How a real file is buffered by stdio: small buffers make the reader refill
// in the middle of tags and texts.
struct Buffering {
    const char *name;
    int mode;    // _IONBF, _IOFBF, or -1 for the C library's default
    size_t size; // buffer size for _IOFBF
};
void PrintTo(const Buffering &row, std::ostream *out);

// A real file holding the bytes, open for reading through the given
// buffering; the file is removed when this goes out of scope.
class ScratchFile {
  public:
    ScratchFile(const std::string &bytes, const Buffering &buffering);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    FILE *get() const { return file_; }

  private:
    std::string path_;
    std::vector<char> buffer_;
    FILE *file_ = nullptr;
};

// Consecutive text items joined into one, for comparing texts that a small
// buffer delivers in chunks.
std::vector<Item> joinTexts(const std::vector<Item> &items);

// A path for a scratch file, unique within the process, in the test's
// temporary directory.
std::string scratchPath(const std::string &stem);
std::string readWholeFile(const std::string &path);

// Table rows carry a `name` member; this makes it the case's name.
template <class Row> std::string rowName(const ::testing::TestParamInfo<Row> &info) {
    return info.param.name;
}

// Whether actual holds exactly the expected bytes (NUL bytes included) and a
// terminator after them.
::testing::AssertionResult holdsBytes(const char *actual, const std::string &expected);

// In rows that give a span of a text: an end that stands for the text's length.
constexpr int16_t kEnd = INT16_MIN;
inline int16_t endOf(std::string_view text, int16_t end) {
    return end == kEnd ? static_cast<int16_t>(text.size()) : end;
}

// How much longer than natively a test may take where it runs emulated
// (tests/CMakeLists.txt says why); time limits are multiplied by it.
#ifndef XMLMIN_TEST_TIME_FACTOR
#define XMLMIN_TEST_TIME_FACTOR 1
#endif
constexpr int kTimeFactor = XMLMIN_TEST_TIME_FACTOR;

// Fixtures that start every test with an empty recorder.
class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override { resetRecorder(); }
};
template <class Row> class RecorderTestWithParam : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override { resetRecorder(); }
};

// A record whose buffer a test fills by hand with a tag's text, as the tag
// scanner leaves it, for the functions that read the current tag.
class HeldTagTest : public ::testing::Test {
  protected:
    explicit HeldTagTest(int32_t bufSize = 256) : bufSize_(bufSize) {}
    void SetUp() override;
    void TearDown() override;
    // Copies the text into buf with a terminator after it; the text may hold
    // NUL bytes of its own.
    void hold(std::string_view text);

    XMLmin *record = nullptr;

  private:
    int32_t bufSize_;
};

} // namespace xmltest

#endif
