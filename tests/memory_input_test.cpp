// Memory input: XML_streamBuffer over bytes must do exactly what XML_stream
// does over a stream holding the same bytes: the same items, with the same
// levels, the same record afterwards (kind, tag, buf, level, ending, stop),
// and a result that is where the stream stands once XML_stream returns. Run
// on every document the tests and the fuzz corpora hold, under both rule
// sets, with stops and tag overflows at every item, and with callbacks that
// pull items with XML_get and nest streams of both kinds; then from buffers
// that end right before a page no one may read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define XMLMIN_HAVE_MMAP 1
#endif

#include "test_support.h"

namespace {

using xmltest::Item;

struct Document {
    std::string name;
    std::string bytes;
};

// The leading control bytes of each fuzz target's inputs, which are no part
// of the document.
struct Corpus {
    const char *target;
    size_t header;
};
const Corpus kCorpora[] = {
    {"fuzz_stream", 6}, {"fuzz_get", 6}, {"fuzz_nested", 5}, {"fuzz_standard", 6}};

void addFile(std::vector<Document> &out, const std::filesystem::path &path, size_t skip = 0) {
    std::string bytes = xmltest::readWholeFile(path.string());
    out.push_back(Document{path.string(), skip < bytes.size() ? bytes.substr(skip) : ""});
}

void addFolder(std::vector<Document> &out, const std::filesystem::path &folder, const char *suffix,
               size_t skip = 0) {
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name[0] == '.') continue;
        if (suffix != nullptr && entry.path().extension() != suffix) continue;
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto &path : paths) addFile(out, path, skip);
}

const std::vector<Document> &documents() {
    static const std::vector<Document> all = [] {
        const std::filesystem::path root = XMLMIN_SOURCE_DIR;
        std::vector<Document> out;
        addFile(out, root / "nimbo.xml");
        addFolder(out, root / "tests" / "cases", ".xml");
        addFolder(out, root / "tests" / "docs", ".xml");
        addFolder(out, root / "examples" / "data", ".xml");
        for (const Corpus &corpus : kCorpora) {
            addFolder(out, root / "fuzz" / "corpus" / corpus.target, nullptr, corpus.header);
            addFolder(out, root / "fuzz" / "regressions" / corpus.target, nullptr, corpus.header);
        }
        return out;
    }();
    return all;
}

// What a callback does besides recording the item.
struct Behaviour {
    bool standard = false;
    int32_t bufSize = 8192;
    size_t stopAt = 0;    // XML_stop in this item's callback; 0: never
    size_t pullEvery = 0; // one XML_get step in every such item's callback; 0: never
    size_t nestAt = 0;    // stream kInner through the record in this item's callback
    bool nestBuffer = false;
};

const std::string kInner = "<inner a='1'>x<![CDATA[y]]><?pi?></inner>";

// Everything the two inputs must agree on.
struct Outcome {
    std::vector<Item> items;
    std::vector<int32_t> levels;
    std::vector<int32_t> pulls; // what each XML_get step returned
    int32_t kind = 0;
    std::string tag, buf;
    int32_t level = 0, ending = 0, stop = 0, depth = 0;
    size_t consumed = 0;
    int overflows = 0;
    bool fileNullInMemory = true; // file was null in every callback of the memory input
};

void PrintTo(const Outcome &o, std::ostream *out) {
    *out << o.items.size() << " items, kind " << o.kind << ", level " << o.level << ", ending "
         << o.ending << ", stop " << o.stop << ", consumed " << o.consumed << ", overflows "
         << o.overflows;
}

bool operator==(const Outcome &a, const Outcome &b) {
    return a.items == b.items && a.levels == b.levels && a.pulls == b.pulls && a.kind == b.kind &&
           a.tag == b.tag && a.buf == b.buf && a.level == b.level && a.ending == b.ending &&
           a.stop == b.stop && a.depth == b.depth && a.consumed == b.consumed &&
           a.overflows == b.overflows && a.fileNullInMemory == b.fileNullInMemory;
}

struct Session {
    const Behaviour *behaviour;
    Outcome *outcome;
    bool memory;
    int nested = 0; // nested streams running
    bool pulling = false;
};
Session *session;

int32_t countOverflow(XMLmin * /*record*/) {
    ++session->outcome->overflows;
    return 0;
}

int32_t onItem(XMLmin *record) {
    Session &s = *session;
    Outcome &o = *s.outcome;
    o.items.push_back(Item{record->kind, record->tag, record->buf});
    o.levels.push_back(record->level);
    if (s.memory && s.nested == 0 && record->file != nullptr) o.fileNullInMemory = false;
    const size_t count = o.items.size();
    const Behaviour &b = *s.behaviour;
    if (count == b.stopAt) XML_stop(record);
    if (s.pulling || s.nested > 0) return 0;
    if (b.pullEvery != 0 && count % b.pullEvery == 0) {
        s.pulling = true;
        o.pulls.push_back(XML_get(record));
        s.pulling = false;
    }
    if (count == b.nestAt) {
        ++s.nested;
        if (b.nestBuffer) {
            o.pulls.push_back(
                static_cast<int32_t>(XML_streamBuffer(record, kInner.data(), kInner.size())));
        } else {
            FILE *inner = xmltest::openBytes(kInner);
            XML_stream(record, inner);
            o.pulls.push_back(static_cast<int32_t>(ftell(inner)));
            fclose(inner);
        }
        o.pulls.push_back(record->ending);
        o.pulls.push_back(record->level);
        --s.nested;
        // The nested stop (none here) would end this stream too; the outer
        // stop the behaviour asks for stays.
    }
    return 0;
}

// Runs the bytes through a fresh record, from memory (data at `at`, which
// holds the bytes) or from a stream over them.
Outcome run(const std::string &bytes, const Behaviour &b, bool memory, const char *at = nullptr) {
    Outcome o;
    Session s{&b, &o, memory};
    session = &s;
    XMLmin *record = new_XMLmin(b.bufSize, 8);
    EXPECT_NE(record, nullptr);
    if (record == nullptr) return o;
    record->callback = onItem;
    record->overflow = countOverflow;
    record->options = b.standard ? XMLMIN_STANDARD : 0;
    if (memory) {
        o.consumed = XML_streamBuffer(record, at != nullptr ? at : bytes.data(), bytes.size());
    } else {
        FILE *file = xmltest::openBytes(bytes);
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return o;
        XML_stream(record, file);
        o.consumed = static_cast<size_t>(ftell(file));
        fclose(file);
    }
    EXPECT_EQ(record->file, nullptr);
    o.kind = record->kind;
    o.tag = record->tag;
    o.buf = record->buf;
    o.level = record->level;
    o.ending = record->ending;
    o.stop = record->stop;
    o.depth = record->depth;
    nul_XMLmin(record);
    return o;
}

std::string describe(const Document &doc, const Behaviour &b) {
    return doc.name + (b.standard ? " standard" : " default") + " buffer " +
           std::to_string(b.bufSize) + " stop " + std::to_string(b.stopAt) + " pull " +
           std::to_string(b.pullEvery) + " nest " + std::to_string(b.nestAt) +
           (b.nestBuffer ? " (buffer)" : " (file)");
}

// Positions worth stopping at: every item of a short document, an even
// spread over a long one.
std::vector<size_t> positions(size_t items) {
    std::vector<size_t> out;
    const size_t step = items <= 300 ? 1 : items / 300;
    for (size_t i = 1; i <= items; i += step) out.push_back(i);
    return out;
}

TEST(MemoryInput, SameAsStreamOnEveryDocument) {
    const std::vector<Document> &docs = documents();
    ASSERT_GT(docs.size(), 40u) << "the documents of the tests and corpora were not found";
    for (const Document &doc : docs) {
        for (bool standard : {false, true}) {
            Behaviour plain;
            plain.standard = standard;
            const Outcome base = run(doc.bytes, plain, false);
            ASSERT_EQ(run(doc.bytes, plain, true), base) << describe(doc, plain);

            // A stop at every item, alone and with pulls and nested streams.
            for (size_t at : positions(base.items.size())) {
                Behaviour b = plain;
                b.stopAt = at;
                ASSERT_EQ(run(doc.bytes, b, true), run(doc.bytes, b, false)) << describe(doc, b);
                b.pullEvery = 3;
                b.nestAt = at;
                b.nestBuffer = at % 2 == 0;
                b.stopAt = at + 1;
                ASSERT_EQ(run(doc.bytes, b, true), run(doc.bytes, b, false)) << describe(doc, b);
            }

            // A tag that does not fit, at every item a shorter buffer cuts:
            // the buffer that no longer holds a tag of each length.
            std::vector<size_t> lengths;
            for (const Item &item : base.items) {
                if (item.kind == XML_TEXT || item.kind == (XML_TEXT | XML_CDATA)) continue;
                const size_t length = item.buf.size();
                if (std::find(lengths.begin(), lengths.end(), length) == lengths.end())
                    lengths.push_back(length);
            }
            for (size_t length : lengths) {
                if (length + 1 > 32768) continue;
                Behaviour b = plain;
                b.bufSize = static_cast<int32_t>(std::max<size_t>(length + 1, 2));
                b.pullEvery = 2;
                ASSERT_EQ(run(doc.bytes, b, true), run(doc.bytes, b, false)) << describe(doc, b);
            }
            for (int32_t bufSize : {2, 3, 5, 16}) {
                Behaviour b = plain;
                b.bufSize = bufSize;
                ASSERT_EQ(run(doc.bytes, b, true), run(doc.bytes, b, false)) << describe(doc, b);
            }
        }
    }
}

TEST(MemoryInput, NullDataOfSizeZeroIsNoDocument) {
    xmltest::resetRecorder();
    xmltest::Record record(64);
    ASSERT_NE(record.get(), nullptr);
    for (uint32_t options : {0u, XMLMIN_STANDARD}) {
        record->options = options;
        record->ending = XML_END_NONE;
        EXPECT_EQ(XML_streamBuffer(record.get(), nullptr, 0), 0u);
        EXPECT_EQ(record->ending, XML_END_NO_DOCUMENT);
        EXPECT_EQ(record->file, nullptr);
        EXPECT_EQ(record->depth, 0);
    }
    EXPECT_TRUE(xmltest::recorder().items.empty());
}

#if defined(XMLMIN_HAVE_MMAP)
// Bytes that end exactly where a page begins that may not be read: any read
// past the buffer's size faults.
class Guarded {
  public:
    explicit Guarded(const std::string &bytes) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t pages = (bytes.size() + page_ - 1) / page_ + 1;
        length_ = pages * page_;
        void *map =
            mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        base_ = static_cast<char *>(map);
        char *guard = base_ + length_ - page_;
        if (mprotect(guard, page_, PROT_NONE) != 0) return;
        data_ = guard - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
        // Read-only, as the reader must never write to it.
        if (mprotect(base_, length_ - page_, PROT_READ) != 0) data_ = nullptr;
    }
    ~Guarded() {
        if (base_ != nullptr) munmap(base_, length_);
    }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    const char *data() const { return data_; }

  private:
    size_t page_ = 0, length_ = 0;
    char *base_ = nullptr;
    char *data_ = nullptr;
};
#endif

TEST(MemoryInput, NoByteReadPastTheBuffer) {
#if !defined(XMLMIN_HAVE_MMAP)
    GTEST_SKIP() << "guard pages need mmap and mprotect";
#else
    std::vector<Document> docs = documents();
    // Documents cut in every kind of place, so the end of the buffer meets
    // every scanner.
    const std::string cut = "<r a='1'>text<![CDATA[ab]]><!-- c --><e/></r>";
    for (size_t n = 0; n <= cut.size(); ++n)
        docs.push_back(Document{"cut " + std::to_string(n), cut.substr(0, n)});
    for (const Document &doc : docs) {
        Guarded guarded(doc.bytes);
        ASSERT_NE(guarded.data(), nullptr);
        for (bool standard : {false, true}) {
            for (int32_t bufSize : {3, 64, 8192}) {
                Behaviour b;
                b.standard = standard;
                b.bufSize = bufSize;
                ASSERT_EQ(run(doc.bytes, b, true, guarded.data()), run(doc.bytes, b, false))
                    << describe(doc, b);
            }
        }
    }
#endif
}

} // namespace
