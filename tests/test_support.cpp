/*
 * Supplies the shared helpers of the XMLmin tests: streams to parse from, a recorder for what the
 * parser reports, printers for failure messages, and scratch files. A typical run goes from
 * streamDocument, which opens the bytes as a stream, through streamFile and runDriver, which feed
 * a Record, to recordItem, which the parser calls back and which appends to one global recorder.
 * Because that recorder is shared by all runs, streamFile empties it before each parse. Scratch
 * file names draw on a second global, a counter that starts again when the current test changes.
 */
#include "test_support.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace xmltest {

// Writes the bytes into a fresh stream and rewinds it, so the caller reads from the first byte and
// must close the stream. Null means that opening failed or that not all bytes could be written.
// With length 0 nothing is written, so data may then be null and the first read meets end of file.
FILE *openBytes(const char *data, size_t length) {
#ifdef _WIN32
    // No memory streams here: a scratch file that is removed when it is
    // closed ("D"). Not tmpfile, which older C libraries create in the drive's
    // root directory under names that other processes may pick as well.
    FILE *file = std::fopen(scratchPath("bytes").c_str(), "w+bD");
#else
    // A buffer of length + 1 keeps the terminator that a memory stream writes
    // after its data from overwriting the last byte; reads stop at the data.
    FILE *file = fmemopen(nullptr, length + 1, "w+");
#endif
    if (file == nullptr) return nullptr;
    if (length > 0 && fwrite(data, 1, length, file) != length) {
        fclose(file);
        return nullptr;
    }
    rewind(file);
    return file;
}

FILE *openBytes(const std::string &data) { return openBytes(data.data(), data.size()); }

#ifdef __linux__
namespace {

// Pairs the caller's cookie with its functions, because fopencookie passes just one pointer to its
// handlers. It lives on the heap until closeServed deletes it.
struct Served {
    void *cookie;
    StreamServer server;
};

ssize_t readServed(void *cookie, char *out, size_t size) {
    auto *served = static_cast<Served *>(cookie);
    return static_cast<ssize_t>(served->server.read(served->cookie, out, size));
}

int closeServed(void *cookie) {
    auto *served = static_cast<Served *>(cookie);
    // A server without a close function counts as closing successfully. The result is kept in a
    // local because served is deleted before the return.
    const int result = served->server.close != nullptr ? served->server.close(served->cookie) : 0;
    delete served;
    return result;
}

} // namespace

bool haveServedStreams() { return true; }

// On success the stream owns the Served and closing it releases that. On failure just the Served
// is deleted and the server's close is not called, so the cookie still belongs to the caller. The
// server is copied, which lets callers pass a temporary.
FILE *openServed(void *cookie, const StreamServer &server) {
    auto *served = new Served{cookie, server};
    cookie_io_functions_t io{};
    io.read = readServed;
    io.close = closeServed;
    FILE *file = fopencookie(served, "r", io);
    if (file == nullptr) delete served;
    return file;
}
#else
bool haveServedStreams() { return false; }
FILE *openServed(void *, const StreamServer &) { return nullptr; }
#endif

namespace {

// State of a stream that delivers bytes up to offset failAt and then reports a read error.
struct Failing {
    std::string bytes;
    size_t failAt;
    size_t pos = 0;
};

long readFailing(void *cookie, char *out, size_t size) {
    auto *f = static_cast<Failing *>(cookie);
    // Tested before end of data, so failAt equal to the size gives every byte and then an error.
    // With a failAt beyond the size, n below becomes 0 once the data runs out, which is an
    // ordinary end of file.
    if (f->pos >= f->failAt) {
        errno = EIO;
        return -1;
    }
    // The smallest of the three limits keeps pos from passing either end, so the unsigned
    // subtractions cannot wrap. With 10 bytes and failAt 4, a request for 4096 returns 4, and the
    // next one fails with EIO.
    const size_t n = std::min({size, f->failAt - f->pos, f->bytes.size() - f->pos});
    std::memcpy(out, f->bytes.data() + f->pos, n);
    f->pos += n;
    return static_cast<long>(n);
}

int closeFailing(void *cookie) {
    delete static_cast<Failing *>(cookie);
    return 0;
}

} // namespace

FILE *openFailing(const std::string &bytes, size_t failAt) {
    auto *f = new Failing{bytes, failAt};
    FILE *file = openServed(f, {readFailing, closeFailing});
    // openServed has not taken the cookie when it returns null, which is also its only result
    // where served streams are lacking.
    if (file == nullptr) delete f;
    return file;
}

const char *const kNoServedStreams =
    "needs a stream served by the test's own read function, which this C library lacks";

// Levels take no part in this comparison; the recorder keeps them in a list of their own.
bool operator==(const Item &a, const Item &b) {
    return a.kind == b.kind && a.tag == b.tag && a.buf == b.buf;
}

namespace {

void printBytes(const std::string &text, std::ostream *out) {
    *out << '"';
    for (char byte : text) {
        // The unsigned value keeps bytes above 127 from becoming negative, which would break the
        // range test and the index into kHex. Byte 0xE9 prints as \xe9, from digits 14 and 9.
        const auto c = static_cast<unsigned char>(byte);
        if (c == '\n') {
            *out << "\\n";
        } else if (c == '"' || c == '\\') {
            *out << '\\' << c;
        } else if (c < 32 || c > 126) {
            static const char kHex[] = "0123456789abcdef";
            *out << "\\x" << kHex[c >> 4] << kHex[c & 15];
        } else {
            *out << c;
        }
    }
    *out << '"';
}

Recorder theRecorder;
int scratchCount = 0;

} // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// Item.
void PrintTo(const Item &item, std::ostream *out) {
    *out << "{kind " << item.kind << ", tag ";
    printBytes(item.tag, out);
    *out << ", buf ";
    printBytes(item.buf, out);
    *out << '}';
}

Recorder &recorder() { return theRecorder; }

// Drops the onItem hook too, so a hook set before streamFile is gone by the time parsing starts.
void resetRecorder() {
    theRecorder.items.clear();
    theRecorder.levels.clear();
    theRecorder.onItem = nullptr;
}

// Both lists grow together, so the same index in items and levels belongs to the same callback.
// The hook runs last and therefore finds its own item already recorded.
int32_t recordItem(XMLmin *record) {
    theRecorder.items.push_back(Item{record->kind, record->tag, record->buf});
    theRecorder.levels.push_back(record->level);
    if (theRecorder.onItem) theRecorder.onItem(record);
    return 0;
}

Record::Record(int32_t bufSize, int32_t stackSize) : record_(new_XMLmin(bufSize, stackSize)) {
    if (record_ != nullptr) record_->callback = recordItem;
}

// Delegates first, so record_ is already set, or null, when the body runs. If openBytes fails, the
// record exists with a null file.
Record::Record(const std::string &input, int32_t bufSize, int32_t stackSize)
    : Record(bufSize, stackSize) {
    if (record_ != nullptr) record_->file = openBytes(input);
}

Record::~Record() { nul_XMLmin(record_); }

const char *driverName(Driver driver) { return driver == Driver::Stream ? "stream" : "steps"; }

void PrintTo(Driver driver, std::ostream *out) { *out << driverName(driver); }

// Returns false only when the step driver finds that the first byte is not '<'; that byte is then
// consumed and the record untouched. The step driver takes the '<' itself before the first
// XML_get.
bool runDriver(XMLmin *record, FILE *file, Driver driver, size_t documentSize) {
    if (driver == Driver::Stream) {
        XML_stream(record, file);
        return true;
    }
    if (getc(file) != '<') return false;
    record->file = file;
    for (size_t steps = 0; XML_get(record) != 0; ++steps) {
        // Stops a parser that makes no progress from hanging the test. For a document of 5 bytes,
        // the seventh nonzero return is reported as a failure.
        if (steps > documentSize) {
            ADD_FAILURE() << "XML_get keeps returning 1";
            break;
        }
    }
    // The stream belongs to the caller, so the record must not keep pointing at it after the run.
    record->file = nullptr;
    return true;
}

// Leaves the file open for the caller to close. Under the step driver, input that does not begin
// with '<' simply gives an empty list.
std::vector<Item> streamFile(FILE *file, size_t documentSize, int32_t bufSize, Driver driver,
                             XML_Callback overflow, uint32_t options) {
    resetRecorder();
    Record record(bufSize);
    if (record.get() == nullptr) {
        ADD_FAILURE() << "new_XMLmin(" << bufSize << ", 8) gave no record";
        return {};
    }
    record->overflow = overflow;
    record->options = options;
    runDriver(record.get(), file, driver, documentSize);
    return recorder().items;
}

std::vector<Item> streamDocument(const std::string &document, int32_t bufSize, Driver driver) {
    FILE *file = openBytes(document);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open a memory stream";
        return {};
    }
    std::vector<Item> items = streamFile(file, document.size(), bufSize, driver);
    fclose(file);
    return items;
}

std::vector<Item> itemsOf(const std::vector<fuzz::Item> &items) {
    std::vector<Item> out;
    for (const fuzz::Item &item : items) out.push_back(Item{item.kind, item.tag, item.text});
    return out;
}

std::vector<int32_t> levelsOf(const std::vector<fuzz::Item> &items) {
    std::vector<int32_t> out;
    for (const fuzz::Item &item : items) out.push_back(item.level);
    return out;
}

void PrintTo(const Buffering &row, std::ostream *out) { *out << row.name; }

// The buffer has at least one byte, so its data pointer is usable even for size 0. It is a member
// because the stream goes on using it until the destructor closes the file.
ScratchFile::ScratchFile(const std::string &bytes, const Buffering &buffering)
    : path_(scratchPath("file")), buffer_(std::max<size_t>(buffering.size, 1)) {
    FILE *out = std::fopen(path_.c_str(), "wb");
    if (out == nullptr) return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes may not reach the disk until fclose, so its result counts as much as that of
    // fwrite.
    if (std::fclose(out) != 0 || !written) return;
    file_ = std::fopen(path_.c_str(), "rb");
    // setvbuf has to come before any other operation on the stream. A negative mode keeps the
    // library's default buffering.
    if (file_ != nullptr && buffering.mode >= 0) {
        std::setvbuf(file_, buffering.mode == _IONBF ? nullptr : buffer_.data(), buffering.mode,
                     buffering.size);
    }
}

// Removed only once closed, which every system allows.
ScratchFile::~ScratchFile() {
    if (file_ != nullptr) std::fclose(file_);
    std::remove(path_.c_str());
}

// Merges runs of adjacent text items, keeping the tag of the first: texts "ab" and "c" become
// "abc". An item of another kind between them keeps them apart.
std::vector<Item> joinTexts(const std::vector<Item> &items) {
    std::vector<Item> joined;
    for (const Item &item : items) {
        if (item.kind == XML_TEXT && !joined.empty() && joined.back().kind == XML_TEXT) {
            joined.back().buf += item.buf;
        } else {
            joined.push_back(item);
        }
    }
    return joined;
}

namespace {

// The test process's id. Where a death test's child starts afresh and runs
// the test again up to the death test (Windows), it inherits the id through
// the environment and so names its scratch files as its parent does.
const std::string &processId() {
    static const std::string id = [] {
        const char *inherited = std::getenv("XMLMIN_TEST_PROCESS");
        if (inherited != nullptr && *inherited != '\0') return std::string(inherited);
        std::string own = std::to_string(getpid());
#ifdef _WIN32
        _putenv_s("XMLMIN_TEST_PROCESS", own.c_str());
#else
        setenv("XMLMIN_TEST_PROCESS", own.c_str(), 1);
#endif
        return own;
    }();
    return id;
}

// The current test's full name, as a file name's part.
std::string currentTestName() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return "none";
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : name) {
        // Parameterized tests have slashes in their names, which would act as directory
        // separators: "All/Suite.Case/0" becomes "All_Suite.Case_0".
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    }
    return name;
}

} // namespace

std::string scratchPath(const std::string &stem) {
    const char *dir = std::getenv("XMLMIN_TEST_TMP");
    std::string path =
        dir != nullptr && *dir != '\0' ? std::string(dir) + "/" : ::testing::TempDir();
    // Numbered within the test, so a death test's child counts as its parent.
    static std::string lastTest;
    const std::string test = currentTestName();
    // The counter is shared by all stems, so within one test "file" may get 1 and "bytes" then 2.
    if (test != lastTest) {
        lastTest = test;
        scratchCount = 0;
    }
    std::ostringstream name;
    name << path << "xmlmin_" << stem << '_' << processId() << '_' << test << '_' << ++scratchCount;
    return name.str();
}

::testing::AssertionResult holdsBytes(const char *actual, const std::string &expected) {
    // Reads by length, so zero bytes inside the data are compared too. The caller must provide at
    // least expected.size() + 1 readable bytes, the last being checked as the terminator.
    std::string got(actual, expected.size());
    if (got != expected || actual[expected.size()] != '\0') {
        std::string shown(actual, expected.size() + 1);
        return ::testing::AssertionFailure()
               << ::testing::PrintToString(shown) << " is not "
               << ::testing::PrintToString(expected) << " and a terminator";
    }
    return ::testing::AssertionSuccess();
}

void HeldTagTest::SetUp() {
    record = new_XMLmin(bufSize_, 1);
    ASSERT_NE(record, nullptr);
}

void HeldTagTest::TearDown() { nul_XMLmin(record); }

void HeldTagTest::hold(std::string_view text) {
    // The strict bound leaves room for the terminator: a bufSize of 8 takes at most 7 bytes. A
    // failure returns from hold alone, and the calling test goes on.
    ASSERT_LT(text.size(), static_cast<size_t>(record->bufSize));
    std::memcpy(record->buf, text.data(), text.size());
    record->buf[text.size()] = '\0';
}

// Binary mode keeps line endings as stored. A file that cannot be opened gives an empty string,
// just like an empty file.
std::string readWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace xmltest
