// The model of model.h: the items it delivers for a document are what
// XML_stream must deliver.
#include "model.h"

namespace fuzz {

namespace {

struct Model {
    Model(const uint8_t *d, size_t n, int32_t capacity) : data(d), size(n), bufSize(capacity) {}

    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    int32_t bufSize;
    std::string buf; // stored characters of the current scan
    std::string tag; // the record's tag: names of delivered tags only
    int32_t kind = 0;
    bool overflow = false;
    std::vector<Item> items;

    int next() { return pos < size ? data[pos++] : -1; }

    void deliver(int32_t k, const std::string &text) {
        kind = k;
        // Items are compared up to the first NUL, as the callback sees them.
        items.push_back(Item{k, 0, tag.substr(0, tag.find('\0')), text.substr(0, text.find('\0'))});
    }

    // A stored character that reaches the capacity ends everything.
    bool store(int c) {
        if (static_cast<int32_t>(buf.size()) + 1 >= bufSize) {
            overflow = true;
            return false;
        }
        buf += static_cast<char>(c);
        return true;
    }

    int32_t tagScan();
    int32_t comment();
    int32_t declaration();
    int32_t complete();
    int32_t textScan();
};

int32_t Model::complete() {
    kind = 0;
    const auto count = static_cast<int32_t>(buf.size());
    if (count == 0 || buf[0] == '!') return count;
    int32_t start = 0, length = count, k;
    if (buf[0] == '/') {
        k = XML_END;
        start = 1;
        length = count - 1;
    } else {
        k = buf[static_cast<size_t>(count - 1)] == '/' ? XML_EMPTY : XML_START;
    }
    tag.clear();
    for (int32_t i = 0; i < length && i < 63; ++i) {
        char c = buf[static_cast<size_t>(start) + static_cast<size_t>(i)];
        if (c == '/' || c == '\t' || c == '\n' || c == '\r' || c == ' ') break;
        tag += c;
    }
    deliver(k, buf);
    return length;
}

// After "<!--": ends at the first ">" that follows exactly two dashes.
int32_t Model::comment() {
    int dashes = 0;
    for (;;) {
        int c = next();
        if (c < 0) return -1; // kind stays as it was
        if (c == '-') {
            ++dashes;
        } else if (c == '>' && dashes == 2) {
            return 0;
        } else {
            dashes = 0;
        }
    }
}

// A "[" outside quoted runs in a declaration: a CDATA section when the text
// so far is "!" and "CDATA[" follows, running to the first "]]>"; otherwise
// an internal subset, in which quoted runs and comments are passed over,
// brackets nest, and the declaration ends at the first ">" outside quoted
// runs and outside every subset. Nothing of it can overflow.
int32_t Model::declaration() {
    const bool maybeCdata = buf == "!";
    std::string seen; // everything after the "["
    // CDATA?
    if (maybeCdata) {
        static const char kRest[] = "CDATA[";
        size_t matched = 0;
        for (;;) {
            if (matched == 6) {
                // Inside the section: up to the first "]]>".
                int brackets = 0;
                for (;;) {
                    int c = next();
                    if (c < 0) return kind = 0, -1;
                    if (c == '>' && brackets >= 2) return kind = 0, 0;
                    brackets = c == ']' ? brackets + 1 : 0;
                }
            }
            int c = next();
            if (c < 0) return kind = 0, -1;
            if (c == '\r') c = '\n';
            if (c != kRest[matched]) {
                // No CDATA section after all: a subset that has already read c.
                pos -= 1;
                break;
            }
            ++matched;
        }
    }
    int depth = 1;
    int quote = 0;
    for (;;) {
        int c = next();
        if (c < 0) return kind = 0, -1;
        if (c == '\r') c = '\n';
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (depth == 0) {
            if (c == '>') return kind = 0, 0;
            if (c == '[') depth = 1;
            continue;
        }
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '<') {
            // A comment is "<!--" up to the "-->" that follows it.
            size_t mark = pos;
            if (next() == '!' && next() == '-' && next() == '-') {
                int dashes = 0;
                for (;;) {
                    int d = next();
                    if (d < 0) return kind = 0, -1;
                    if (d == '>' && dashes >= 2) break;
                    dashes = d == '-' ? dashes + 1 : 0;
                }
            } else {
                pos = mark; // the characters after "<" count as they are
            }
        }
    }
}

int32_t Model::tagScan() {
    buf.clear();
    int quote = 0;
    for (;;) {
        int c = next();
        if (c == '\r') c = '\n';
        if (c < 0) return kind = 0, -1;
        if (quote != 0 && c == quote) {
            if (!store(c)) return -2;
            quote = 0;
        } else if (quote == 0 && c == '>') {
            return complete();
        } else if (quote == 0 && (c == '\'' || c == '"')) {
            if (!store(c)) return -2;
            quote = c;
        } else if (c == '\n' && !buf.empty() && buf.back() == '\n') {
            // folded
        } else if (c == '-' && buf == "!-") {
            return comment();
        } else if (c == '[' && quote == 0 && !buf.empty() && buf[0] == '!') {
            return declaration();
        } else if (!store(c)) {
            return -2;
        }
    }
}

int32_t Model::textScan() {
    buf.clear();
    bool blank = true;
    const auto limit = static_cast<size_t>(bufSize - 1);
    for (;;) {
        int c = next();
        if (c < 0 || c == '>') return -1;
        if (c == '<') {
            if (blank) return 0;
            deliver(XML_TEXT, buf);
            return static_cast<int32_t>(buf.size());
        }
        if (c == '\r') c = '\n';
        if (c == '\n' && !buf.empty() && buf.back() == '\n') continue;
        buf += static_cast<char>(c);
        if (c != '\t' && c != '\n' && c != ' ') blank = false;
        if (buf.size() == limit) {
            // A buffer of white space only is dropped and the scan goes on.
            if (blank) {
                buf.clear();
                continue;
            }
            deliver(XML_TEXT, buf);
            return static_cast<int32_t>(buf.size());
        }
    }
}

} // namespace

std::vector<Item> modelStream(const uint8_t *data, size_t size, int32_t bufSize, bool *overflow,
                              size_t *consumed, size_t stopAfter) {
    Model m(data, size, bufSize);
    auto stopped = [&m, stopAfter] { return stopAfter != 0 && m.items.size() >= stopAfter; };
    if (m.next() == '<') {
        for (;;) {
            if (m.tagScan() < 0 || stopped()) break;
            int32_t r;
            do {
                r = m.textScan();
            } while (r == bufSize - 1 && !stopped());
            if (r < 0 || stopped()) break;
        }
    }
    *overflow = m.overflow;
    if (consumed != nullptr) *consumed = m.pos;
    return m.items;
}

} // namespace fuzz
