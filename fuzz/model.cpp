// The model of model.h: the items it delivers for a document, the level and
// the ending are what the drivers must give.
#include "model.h"

namespace fuzz {

namespace {

bool isWhite(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// What ended a scan that returned -1.
enum class End { None, Input, InMarkup, GreaterThan, Overflow, Stopped };

struct Model {
    Model(const uint8_t *d, size_t n, int32_t capacity, const ModelRules &r)
        : data(d), size(n), bufSize(capacity), rules(r) {}

    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    int32_t bufSize;
    ModelRules rules;
    std::string buf; // stored characters of the current scan
    std::string tag; // the record's tag: names of delivered tags only
    int32_t kind = 0;
    int32_t level = 0;
    bool element = false; // a start or empty-element tag was delivered
    bool readFailed = false;
    End end = End::None;
    std::vector<Item> items;

    bool stopped() const { return rules.stopAfter != 0 && items.size() >= rules.stopAfter; }
    size_t limit() const { return static_cast<size_t>(bufSize - 1); }

    int raw() {
        if (pos < size) return data[pos++];
        if (rules.readError) readFailed = true;
        return -1;
    }

    // The next character after the line-end rule: the default rules turn a
    // carriage return into a line feed (the scanners fold what follows);
    // standard reading turns CR LF and a lone CR into one line feed, taking
    // the pair's line feed together with the carriage return, so that the
    // pair is one character wherever a scan stops. Looking for that line feed
    // reads past the data like any read, where a read error may strike.
    int next() {
        const int c = raw();
        if (c != '\r') return c;
        if (rules.standard) {
            if (pos < size) {
                if (data[pos] == '\n') ++pos;
            } else if (rules.readError) {
                readFailed = true;
            }
        }
        return '\n';
    }

    // Whether a line feed is dropped after what buf holds: the default
    // rules fold blank lines, standard reading drops none.
    bool folds(int c) const {
        return !rules.standard && c == '\n' && !buf.empty() && buf.back() == '\n';
    }

    void deliver(int32_t k, const std::string &text) {
        kind = k;
        // Items are compared up to the first NUL, as the callback sees them.
        items.push_back(
            Item{k, 0, tag.substr(0, tag.find('\0')), text.substr(0, text.find('\0')), level});
    }

    // A stored character that reaches the capacity ends the tag scan.
    bool store(int c) {
        if (buf.size() + 1 >= static_cast<size_t>(bufSize)) {
            end = End::Overflow;
            return false;
        }
        buf += static_cast<char>(c);
        return true;
    }

    int32_t truncated() {
        kind = 0;
        end = End::InMarkup;
        return -1;
    }

    int32_t tagScan();
    int32_t instruction();
    int32_t comment();
    int32_t declaration();
    int32_t cdata();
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
    // The level counts before the callback; a name beginning with "?" is a
    // processing instruction, no element.
    if (tag.empty() || tag[0] != '?') {
        if (k == XML_START) ++level;
        if (k == XML_END && level > 0) --level;
        if (k != XML_END) element = true;
    }
    deliver(k, buf);
    return length;
}

// After "<!--": ends at the first ">" that follows exactly two dashes.
int32_t Model::comment() {
    int dashes = 0;
    for (;;) {
        int c = next();
        if (c < 0) return truncated(); // kind stays as it was
        if (c == '-') {
            ++dashes;
        } else if (c == '>' && dashes == 2) {
            return 0;
        } else {
            dashes = 0;
        }
    }
}

// Standard reading, after "<![CDATA[": the content up to the first "]]>",
// delivered in chunks of at most bufSize - 1 characters. A chunk goes out as
// soon as its last character is known to be content, that is once the byte
// after a "]" shows that it does not begin the "]]>". The content of a
// section cut by the end of input is not delivered.
int32_t Model::cdata() {
    std::string content;
    int brackets = 0; // "]" read but not yet known to be content
    auto add = [&](char c) {
        content += c;
        if (content.size() < limit()) return false;
        deliver(XML_TEXT | XML_CDATA, content);
        content.clear();
        return stopped();
    };
    for (;;) {
        int c = next();
        if (c < 0) return truncated();
        if (c == ']') {
            if (++brackets == 3) {
                brackets = 2;
                if (add(']')) return end = End::Stopped, -1;
            }
            continue;
        }
        if (c == '>' && brackets == 2) break;
        for (; brackets > 0; --brackets)
            if (add(']')) {
                // The byte c is read; its content waits for nothing here,
                // since the stream stops.
                return end = End::Stopped, -1;
            }
        if (add(static_cast<char>(c))) return end = End::Stopped, -1;
    }
    if (!content.empty()) deliver(XML_TEXT | XML_CDATA, content);
    return 0;
}

// A "[" outside quoted runs in a declaration: a CDATA section when the text
// so far is "!" and "CDATA[" follows, running to the first "]]>"; otherwise
// an internal subset, in which quoted runs and comments are passed over,
// brackets nest, and the declaration ends at the first ">" outside quoted
// runs and outside every subset. Nothing of it can overflow.
int32_t Model::declaration() {
    if (buf == "!") {
        static const char kRest[] = "CDATA[";
        size_t matched = 0;
        for (;;) {
            if (matched == 6) {
                if (rules.standard) return cdata();
                // Inside the section: up to the first "]]>".
                int brackets = 0;
                for (;;) {
                    int c = next();
                    if (c < 0) return truncated();
                    if (c == '>' && brackets >= 2) return kind = 0, 0;
                    brackets = c == ']' ? brackets + 1 : 0;
                }
            }
            const size_t mark = pos;
            int c = next();
            if (c < 0) return truncated();
            if (c != kRest[matched]) {
                // No CDATA section after all: a subset that has not read c.
                pos = mark;
                break;
            }
            ++matched;
        }
    }
    int depth = 1;
    int quote = 0;
    for (;;) {
        int c = next();
        if (c < 0) return truncated();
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
            const size_t mark = pos;
            if (next() == '!' && next() == '-' && next() == '-') {
                int dashes = 0;
                for (;;) {
                    int d = next();
                    if (d < 0) return truncated();
                    if (d == '>' && dashes >= 2) break;
                    dashes = d == '-' ? dashes + 1 : 0;
                }
            } else {
                pos = mark; // the characters after "<" count as they are
            }
        }
    }
}

// Standard reading, after "<?": a processing instruction runs to the first
// "?>" after the "?" that opens it; quotes mean nothing in it.
int32_t Model::instruction() {
    for (;;) {
        int c = next();
        if (c < 0) return truncated();
        if (c == '>' && buf.size() >= 2 && buf.back() == '?') return complete();
        if (!store(c)) return -1;
    }
}

int32_t Model::tagScan() {
    buf.clear();
    int quote = 0;
    for (;;) {
        int c = next();
        if (c < 0) return truncated();
        if (rules.standard && buf.empty() && c == '?') {
            if (!store(c)) return -1;
            return instruction();
        }
        if (quote != 0 && c == quote) {
            if (!store(c)) return -1;
            quote = 0;
        } else if (quote == 0 && c == '>') {
            return complete();
        } else if (quote == 0 && (c == '\'' || c == '"')) {
            if (!store(c)) return -1;
            quote = c;
        } else if (folds(c)) {
            // folded
        } else if (c == '-' && buf == "!-") {
            return comment();
        } else if (c == '[' && quote == 0 && !buf.empty() && buf[0] == '!') {
            return declaration();
        } else {
            // Standard reading stores a quoted value's tabs and line feeds
            // as spaces.
            if (rules.standard && quote != 0 && (c == '\t' || c == '\n')) c = ' ';
            if (!store(c)) return -1;
        }
    }
}

int32_t Model::textScan() {
    buf.clear();
    bool blank = true;
    for (;;) {
        int c = next();
        if (c < 0) {
            end = End::Input;
            return -1;
        }
        if (c == '>' && !rules.standard) {
            end = End::GreaterThan;
            return -1;
        }
        if (c == '<') {
            if (blank) return 0;
            deliver(XML_TEXT, buf);
            return static_cast<int32_t>(buf.size());
        }
        if (folds(c)) continue;
        buf += static_cast<char>(c);
        if (c != '\t' && c != '\n' && c != ' ') blank = false;
        if (buf.size() == limit()) {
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

// Standard reading passes over one byte-order mark and white space before
// the first "<". A byte that breaks the mark, like any other byte but "<",
// shows that no document begins: it is read, and reading ends there.
bool documentBegins(Model &m) {
    int c = m.raw();
    if (m.rules.standard) {
        if (c == 0xEF) {
            if (m.raw() != 0xBB || m.raw() != 0xBF) return false;
            c = m.raw();
        }
        while (isWhite(c)) c = m.raw();
    }
    return c == '<';
}

int32_t endingOf(const Model &m, bool begun) {
    if (m.readFailed) return XML_END_READ_ERROR;
    if (!begun) return XML_END_NO_DOCUMENT;
    switch (m.end) {
    case End::Overflow:
        return XML_END_OVERFLOW;
    case End::Stopped:
        return XML_END_STOPPED;
    case End::GreaterThan:
        return XML_END_STRAY_GT;
    case End::InMarkup:
        return XML_END_TRUNCATED;
    case End::Input:
    case End::None:
        break;
    }
    if (m.level > 0) return XML_END_TRUNCATED;
    // XML_get cannot know whether its caller's document held an element.
    return m.element || m.rules.stepped ? XML_END_INPUT : XML_END_NO_DOCUMENT;
}

} // namespace

ModelResult modelRead(const uint8_t *data, size_t size, int32_t bufSize, const ModelRules &rules) {
    ModelRules used = rules;
    if (used.stepped) used.stopAfter = 0;
    Model m(data, size, bufSize, used);
    const bool begun = used.stepped || documentBegins(m);
    if (begun) {
        for (;;) {
            if (m.tagScan() < 0) break;
            if (m.stopped()) {
                m.end = End::Stopped;
                break;
            }
            int32_t r;
            do {
                r = m.textScan();
            } while (r == bufSize - 1 && !m.stopped());
            if (r >= 0 && m.stopped()) {
                m.end = End::Stopped;
                break;
            }
            if (r < 0) break;
        }
    }
    ModelResult result;
    result.overflow = m.end == End::Overflow;
    result.consumed = m.pos;
    result.ending = endingOf(m, begun);
    result.level = m.level;
    result.items = std::move(m.items);
    return result;
}

std::vector<Item> modelStream(const uint8_t *data, size_t size, int32_t bufSize, bool *overflow,
                              size_t *consumed, size_t stopAfter) {
    ModelRules rules;
    rules.stopAfter = stopAfter;
    ModelResult result = modelRead(data, size, bufSize, rules);
    *overflow = result.overflow;
    if (consumed != nullptr) *consumed = result.consumed;
    return result.items;
}

std::optional<std::string> modelAttribute(const std::string &text, const std::string &name,
                                          bool standard) {
    if (name.empty()) return std::nullopt;
    const size_t n = name.size();
    char quote = 0;
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        const char c = text[at];
        // The quote state before this byte decides whether a name may follow.
        const bool outside = quote == 0;
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        }
        const bool separates =
            standard ? isWhite(static_cast<unsigned char>(c)) && outside : c == ' ';
        if (!separates || text.compare(at + 1, n, name) != 0) continue;
        // The name, "=" included where it ends in one, is followed by a
        // separator or "="; then comes the first "=" and the first quote.
        size_t p = at + 1 + n;
        const char after = p < text.size() ? text[p] : '\0';
        const bool ends =
            after == '=' || (standard ? isWhite(static_cast<unsigned char>(after)) : after == ' ');
        if (!ends) continue;
        if (name.back() != '=') {
            p = text.find('=', p);
            if (p == std::string::npos) return std::nullopt;
            ++p;
        }
        p = text.find_first_of("'\"", p);
        if (p == std::string::npos) return std::nullopt;
        const size_t close = text.find(text[p], p + 1);
        if (close == std::string::npos || close > 0x7FFF) return std::nullopt;
        return text.substr(p + 1, close - p - 1);
    }
    return std::nullopt;
}

} // namespace fuzz
