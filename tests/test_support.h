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
#include <vector>

#include <gtest/gtest.h>

#include "xmlmin.h"

namespace xmltest {

// The bytes of a string literal, NUL bytes included: bytes("a\0b") has 3.
template <size_t N> std::string bytes(const char (&text)[N]) { return std::string(text, N - 1); }

// A read stream over a copy of the given bytes (NUL bytes allowed). The copy
// belongs to the stream, so fclose (or nul_XMLmin) releases everything.
FILE *openBytes(const char *data, size_t length);
FILE *openBytes(const std::string &data);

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

// Runs the document through a fresh record of the given text capacity with the
// chosen driver and returns the items delivered (the recorder is reset first).
std::vector<Item> streamDocument(const std::string &document, int32_t bufSize, Driver driver);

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

// Fixtures that start every test with an empty recorder.
class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override { resetRecorder(); }
};
template <class Row> class RecorderTestWithParam : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override { resetRecorder(); }
};

} // namespace xmltest

#endif
