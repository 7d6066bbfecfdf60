// The scanners and drivers against a plain model that reads one byte at a
// time and applies the rules in their stated order. Generated documents mix
// the bytes that the rules look at with runs long enough to cross every
// block and buffer boundary, so any shortcut the reader takes over plain runs
// must give exactly the model's items and leave the stream where the model
// stops reading.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "test_support.h"

namespace {

using xmltest::Driver;
using xmltest::Item;

bool isWhite(int c) { return c == '\t' || c == '\n' || c == ' '; }

// The whole reader, byte by byte, as a driver runs it.
class Model {
  public:
    Model(const std::string &input, int32_t bufSize)
        : in_(input), limit_(static_cast<size_t>(bufSize) - 1) {}

    // Streams the document; false when a tag would not fit the buffer.
    bool run() {
        if (next() != '<') return true;
        for (;;) {
            if (tag() < 0 || overflow_) break;
            int32_t result;
            do {
                result = text();
            } while (result == static_cast<int32_t>(limit_));
            if (result < 0) break;
        }
        return !overflow_;
    }

    const std::vector<Item> &items() const { return items_; }
    size_t consumed() const { return at_; }

  private:
    int next() {
        if (at_ >= in_.size()) return EOF;
        return static_cast<unsigned char>(in_[at_++]);
    }
    void deliver() {
        items_.push_back(Item{kind_, std::string(tag_.c_str()), std::string(buf_.c_str())});
    }
    bool lastIsLineFeed() const { return !buf_.empty() && buf_.back() == '\n'; }

    // Stores with the overflow check; false once the tag does not fit.
    bool store(int c) {
        if (buf_.size() >= limit_) {
            overflow_ = true;
            return false;
        }
        buf_ += static_cast<char>(c);
        return true;
    }
    // Inside a CDATA section or subset: stored while it fits, folded as ever.
    void keep(int c) {
        if (c == '\n' && lastIsLineFeed()) return;
        if (buf_.size() < limit_) buf_ += static_cast<char>(c);
    }

    int32_t tag() {
        buf_.clear();
        int quote = 0;
        for (;;) {
            int c = next();
            if (c == '\r') c = '\n';
            if (c == EOF) {
                kind_ = 0;
                return -1;
            }
            if (quote != 0 && c == quote) {
                if (!store(c)) return -1;
                quote = 0;
            } else if (quote == 0 && c == '>') {
                return complete();
            } else if (quote == 0 && (c == '\'' || c == '"')) {
                if (!store(c)) return -1;
                quote = c;
            } else if (c == '\n' && lastIsLineFeed()) {
            } else if (buf_ == "!-" && c == '-') {
                return comment();
            } else if (quote == 0 && c == '[' && !buf_.empty() && buf_[0] == '!') {
                return bracketed();
            } else if (!store(c)) {
                return -1;
            }
        }
    }

    int32_t comment() {
        int dashes = 0;
        for (;;) {
            int c = next();
            if (c == EOF) return -1;
            if (c == '-') {
                ++dashes;
            } else if (c == '>' && dashes == 2) {
                return 0;
            } else {
                dashes = 0;
            }
        }
    }

    // A declaration at a "[" outside quoted runs: a CDATA section when the
    // text so far is "!" and "CDATA[" follows, else an internal subset.
    int32_t bracketed() {
        const bool maybeCdata = buf_ == "!";
        keep('[');
        std::string seen; // what came after the "[", line breaks converted
        if (maybeCdata) {
            const std::string opening = "CDATA[";
            for (;;) {
                int c = next();
                if (c == EOF) return unfinished();
                if (c == '\r') c = '\n';
                if (c != static_cast<unsigned char>(opening[seen.size()])) {
                    return subset(c); // the bytes matched so far hold no bracket
                }
                seen += static_cast<char>(c);
                keep(c);
                if (seen == opening) return cdata();
            }
        }
        int c = next();
        if (c == EOF) return unfinished();
        if (c == '\r') c = '\n';
        return subset(c);
    }

    int32_t cdata() {
        std::string tail;
        for (;;) {
            int c = next();
            if (c == EOF) return unfinished();
            if (c == '\r') c = '\n';
            if (c == '>' && tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "]]") == 0) {
                return complete();
            }
            tail += static_cast<char>(c);
            keep(c);
        }
    }

    // The subset's first byte after its "[" is given.
    int32_t subset(int c) {
        int depth = 1;
        int quote = 0;
        bool inComment = false;
        std::string recent; // markup since the last quoted run or bracket
        std::string body;   // the comment so far
        for (;;) {
            if (inComment) {
                if (c == '>' && body.size() >= 2 && body.compare(body.size() - 2, 2, "--") == 0) {
                    inComment = false;
                } else {
                    body += static_cast<char>(c);
                }
            } else if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
                recent.clear();
            } else if (depth == 0) {
                if (c == '>') return complete();
                if (c == '[') depth = 1;
            } else if (c == '[' || c == ']') {
                depth += c == '[' ? 1 : -1;
                recent.clear();
            } else {
                recent += static_cast<char>(c);
                if (recent.size() >= 4 && recent.compare(recent.size() - 4, 4, "<!--") == 0) {
                    inComment = true;
                    body.clear();
                    recent.clear();
                }
            }
            keep(c);
            c = next();
            if (c == EOF) return unfinished();
            if (c == '\r') c = '\n';
        }
    }

    int32_t unfinished() {
        kind_ = 0;
        return -1;
    }

    int32_t complete() {
        kind_ = 0;
        const size_t count = buf_.size();
        if (count == 0 || buf_[0] == '!') return static_cast<int32_t>(count);
        size_t start = 0;
        size_t length = count;
        if (buf_[0] == '/') {
            kind_ = XML_END;
            start = 1;
            length = count - 1;
        } else {
            kind_ = buf_[count - 1] == '/' ? XML_EMPTY : XML_START;
        }
        const std::string name = buf_.substr(start, length);
        tag_ = name.substr(0, std::min(name.find_first_of(std::string("/\t\n\r ", 5)), size_t{63}));
        deliver();
        return static_cast<int32_t>(length);
    }

    int32_t text() {
        buf_.clear();
        bool blank = true;
        for (;;) {
            int c = next();
            if (c == EOF || c == '>') return -1;
            if (c == '<') {
                if (blank) {
                    buf_.clear();
                    return 0;
                }
                kind_ = XML_TEXT;
                deliver();
                return static_cast<int32_t>(buf_.size());
            }
            if (c == '\r') c = '\n';
            if (c == '\n' && lastIsLineFeed()) continue;
            buf_ += static_cast<char>(c);
            if (!isWhite(c)) blank = false;
            if (buf_.size() == limit_) {
                if (blank) {
                    buf_.clear();
                    continue;
                }
                kind_ = XML_TEXT;
                deliver();
                return static_cast<int32_t>(limit_);
            }
        }
    }

    const std::string &in_;
    size_t at_ = 0;
    size_t limit_;
    std::string buf_;
    std::string tag_;
    int32_t kind_ = 0;
    bool overflow_ = false;
    std::vector<Item> items_;
};

// Pieces that the rules care about, and plain runs of many lengths.
const char *const kPieces[] = {
    "<a>",
    "</a>",
    "<b x='>' y=\"'\"/>",
    "<c\r\n z = \"1\"\n\n>",
    "<?p v='?'?>",
    "</>",
    "<>",
    "<!-- c -->",
    "<!-- - --->",
    "-->",
    "<!--",
    "<![CDATA[",
    "]]>",
    "]]]>",
    "<!DOCTYPE d [",
    "<!ENTITY e 'x>'>",
    "]>",
    "[",
    "]",
    "'",
    "\"",
    ">",
    "<",
    "/",
    "/>",
    "!",
    "-",
    "=",
    "?",
    " ",
    "  ",
    "\t",
    "\n",
    "\r\n",
    "\n\n\n",
    "\r",
    "\v",
    "&amp;",
    "\xE9",
    "\xFF",
    "text",
    "abcdefghijklmnopq",
    "0123456789012345678901234567890123",
    "                 ",
    " \n \n \n \n \n \n \n \n",
    "'\"'\"'\"'\"'\"'\"'\"'\"'\"",
};

std::string generate(std::mt19937 &random) {
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) + 1);
    std::uniform_int_distribution<int> count(1, 40);
    std::string document = "<";
    for (int n = count(random); n > 0; --n) {
        const size_t at = piece(random);
        if (at == std::size(kPieces)) {
            document += '\0';
        } else if (at > std::size(kPieces)) {
            document += std::string(static_cast<size_t>(count(random)), 'n');
        } else {
            document += kPieces[at];
        }
    }
    return document;
}

// A real file read through a small stdio buffer, so refills fall anywhere.
FILE *openSmallBuffered(const std::string &bytes, std::vector<char> &buffer) {
    const std::string path = xmltest::scratchPath("model");
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    FILE *file = std::fopen(path.c_str(), "r");
    unlink(path.c_str());
    if (file != nullptr) std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    return file;
}

// Runs the document with the given driver on an open stream; returns the
// items and leaves the stream where the reader stopped.
std::vector<Item> runOn(FILE *file, int32_t bufSize, Driver driver) {
    xmltest::resetRecorder();
    xmltest::Record record(bufSize);
    if (driver == Driver::Stream) {
        XML_stream(record.get(), file);
    } else if (getc(file) == '<') {
        record->file = file;
        while (XML_get(record.get()) != 0) {
        }
        record->file = nullptr;
    }
    return xmltest::recorder().items;
}

class ScannerModel : public xmltest::RecorderTest {};

TEST_F(ScannerModel, GeneratedDocumentsMatchByteAtATimeModel) {
    std::mt19937 random(20240611);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string document = generate(random);
        for (int32_t bufSize : {2, 3, 5, 17, 40, 32768}) {
            Model model(document, bufSize);
            if (!model.run()) continue; // a tag does not fit: the process would end
            ++compared;
            for (Driver driver : {Driver::Stream, Driver::Steps}) {
                SCOPED_TRACE(testing::Message()
                             << xmltest::driverName(driver) << " bufSize " << bufSize
                             << " document " << testing::PrintToString(document));
                FILE *memory = xmltest::openBytes(document);
                ASSERT_NE(memory, nullptr);
                ASSERT_EQ(runOn(memory, bufSize, driver), model.items());
                ASSERT_EQ(ftell(memory), static_cast<long>(model.consumed()));
                fclose(memory);
                if (round % 8 != 0) continue;
                std::vector<char> buffer(static_cast<size_t>(1 + round % 23));
                FILE *file = openSmallBuffered(document, buffer);
                ASSERT_NE(file, nullptr);
                ASSERT_EQ(runOn(file, bufSize, driver), model.items());
                ASSERT_EQ(ftell(file), static_cast<long>(model.consumed()));
                fclose(file);
            }
        }
    }
    // Most generated documents fit the larger buffers.
    EXPECT_GT(compared, 6000);
}

} // namespace
