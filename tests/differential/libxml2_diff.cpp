// Reads real documents with libxml2 and with the reader and compares them
// element by element and attribute by attribute, wherever the reader's rules
// and XML agree:
//
//     libxml2_diff FILE...
//
// What is compared: every start and end tag's name (both cut to 63
// characters), every attribute value that XML gives (after XML's white-space
// normalisation of attribute values), and the text between two tags (without
// white-space-only pieces, CDATA sections and comments, and with blank lines
// folded as the reader folds them). Texts and values go through XML_decode
// first, so the five predefined entities and every character reference are
// compared with what libxml2 makes of them. Not compared, since the two read
// them differently by design: texts and values with a reference to an entity
// that the document declares itself (the reader knows only the five),
// processing instructions, and an attribute that the reader's word rules
// cannot reach (one that follows a tab or line break without a space, or
// whose name appears earlier in the tag as a word). A document that libxml2
// rejects, that does not start with "<", or that has ">" in a text (which
// ends a document for the reader) is skipped. Missing files are skipped; the
// status is 77 when every file was skipped.
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include <libxml/xmlreader.h>

#include "xmlmin.h"

namespace {

enum class Type { Start, End, Text };

struct Event {
    Type type;
    std::string name;                                       // tags
    std::vector<std::pair<std::string, std::string>> attrs; // start tags
    std::string text;                                       // texts
    bool skipText = false; // the text held a reference to a declared entity
};

bool isBlank(const std::string &s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string cutName(const std::string &name) { return name.substr(0, 63); }

// Blank lines fold into one line feed, as both scanners fold them.
std::string foldLines(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') c = '\n';
        if (c == '\n' && !out.empty() && out.back() == '\n') continue;
        out += c;
    }
    return out;
}

// XML's normalisation of an attribute value: each white-space character
// becomes a space.
std::string normalise(std::string s) {
    for (char &c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}
// Attributes of a declared non-CDATA type are collapsed further.
std::string collapse(const std::string &s) {
    std::string out;
    for (char c : normalise(s)) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Whether the text holds a reference that XML_decode leaves alone: one to an
// entity the document declares. (A bare "&" is no well-formed XML.)
bool holdsDeclaredEntity(const std::string &text) {
    static const char *const kDecoded[] = {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;", "&#"};
    for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
        bool known = false;
        for (const char *prefix : kDecoded)
            known = known || text.compare(at, strlen(prefix), prefix) == 0;
        if (!known) return true;
    }
    return false;
}

// The text with its references decoded by the reader.
std::string decoded(std::string text) {
    text.resize(static_cast<size_t>(XML_decode(text.data())));
    return text;
}

// ---- libxml2's view ----

struct Expected {
    std::vector<Event> events;
    std::string pending; // text since the last tag
    bool pendingSkip = false;

    void flush() {
        if (!pending.empty() || pendingSkip) {
            Event e{Type::Text, {}, {}, foldLines(pending), pendingSkip};
            if (!isBlank(pending) || pendingSkip) events.push_back(e);
        }
        pending.clear();
        pendingSkip = false;
    }
};

bool readExpected(const char *path, Expected &out, std::string &why) {
    xmlTextReaderPtr r = xmlReaderForFile(
        path, nullptr, XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (r == nullptr) {
        why = "libxml2 cannot open it";
        return false;
    }
    int ret;
    while ((ret = xmlTextReaderRead(r)) == 1) {
        const int type = xmlTextReaderNodeType(r);
        const auto *cname = reinterpret_cast<const char *>(xmlTextReaderConstName(r));
        const std::string name = cname != nullptr ? cname : "";
        if (type == XML_READER_TYPE_ELEMENT) {
            out.flush();
            Event e{Type::Start, cutName(name), {}, {}, false};
            const bool empty = xmlTextReaderIsEmptyElement(r) == 1;
            while (xmlTextReaderMoveToNextAttribute(r) == 1) {
                const auto *an = reinterpret_cast<const char *>(xmlTextReaderConstName(r));
                const auto *av = reinterpret_cast<const char *>(xmlTextReaderConstValue(r));
                e.attrs.emplace_back(an, av != nullptr ? av : "");
            }
            xmlTextReaderMoveToElement(r);
            out.events.push_back(e);
            if (empty) out.events.push_back(Event{Type::End, cutName(name), {}, {}, false});
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            out.flush();
            out.events.push_back(Event{Type::End, cutName(name), {}, {}, false});
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_WHITESPACE ||
                   type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            const auto *v = reinterpret_cast<const char *>(xmlTextReaderConstValue(r));
            std::string text = v != nullptr ? v : "";
            if (!isBlank(text)) out.pending += text;
        } else if (type == XML_READER_TYPE_ENTITY_REFERENCE) {
            out.pendingSkip = true;
        }
    }
    out.flush();
    xmlFreeTextReader(r);
    if (ret != 0) {
        why = "libxml2 rejects it";
        return false;
    }
    return true;
}

// ---- The reader's view, compared as it goes ----

struct Comparison {
    const Expected *expected;
    size_t next = 0; // index of the next expected event
    std::string pending;
    long tags = 0, attributes = 0, attributesSkipped = 0, texts = 0, textsSkipped = 0;
    long attributesDecoded = 0, textsDecoded = 0; // compared ones that held a reference
    long mismatches = 0;
    char value[32768];

    void mismatch(const char *what, const std::string &got, const std::string &want) {
        if (++mismatches <= 10)
            fprintf(stderr, "  event %zu: %s: reader '%s', libxml2 '%s'\n", next, what, got.c_str(),
                    want.c_str());
    }
    const Event *take(Type type, const char *what) {
        if (next >= expected->events.size()) {
            mismatch(what, "an item", "end of document");
            return nullptr;
        }
        const Event &e = expected->events[next++];
        if (e.type != type) {
            static const char *const kNames[] = {"start tag", "end tag", "text"};
            mismatch(what, kNames[static_cast<int>(type)], kNames[static_cast<int>(e.type)]);
            return nullptr;
        }
        return &e;
    }
    // The chunks of one text are joined before decoding, since a reference
    // may straddle two of them.
    void flushText() {
        if (pending.empty()) return;
        const Event *e = take(Type::Text, "text");
        if (e != nullptr) {
            if (e->skipText || holdsDeclaredEntity(pending)) {
                ++textsSkipped;
            } else {
                ++texts;
                if (pending.find('&') != std::string::npos) ++textsDecoded;
                std::string got = foldLines(decoded(pending));
                if (got != e->text) mismatch("text", got, e->text);
            }
        }
        pending.clear();
    }
};

Comparison *current;

// Where XML puts attribute `index` in the tag's text, and whether the
// reader's rules reach it: a space right before its name, and no earlier
// word of the tag that starts with the name followed by a space or "=".
bool reachable(const char *buf, const std::string &name) {
    const size_t n = name.size();
    const char *p = buf;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') ++p; // the tag name
    char quote = 0;
    for (const char *q = p; *q != '\0'; ++q) {
        if (quote != 0) {
            if (*q == quote) quote = 0;
        } else if (*q == '\'' || *q == '"') {
            quote = *q;
        }
        const bool wordStart = q > buf && q[-1] == ' ';
        if (strncmp(q, name.c_str(), n) != 0) continue;
        const char after = q[n];
        const bool isName = quote == 0 &&
                            (after == '=' || after == ' ' || after == '\t' || after == '\n') &&
                            (q[-1] == ' ' || q[-1] == '\t' || q[-1] == '\n');
        if (wordStart && (after == ' ' || after == '=')) return isName; // the reader's pick
        if (isName) return false; // XML's attribute, behind a tab or line break
    }
    return false;
}

void compareStart(XMLmin *record, const Event &e, Comparison &c) {
    for (const auto &[name, want] : e.attrs) {
        if (!reachable(record->buf, name)) {
            ++c.attributesSkipped;
            continue;
        }
        const int32_t span = XML_attribute(record, name.c_str());
        const int32_t length = XML_getString(record, name.c_str(), c.value);
        std::string got = span != 0 ? std::string(c.value, static_cast<size_t>(length)) : "";
        if (holdsDeclaredEntity(got)) {
            ++c.attributesSkipped;
            continue;
        }
        ++c.attributes;
        if (got.find('&') != std::string::npos) ++c.attributesDecoded;
        // XML turns white space into spaces before it replaces references,
        // so a character reference to a line feed stays one.
        const std::string value = decoded(normalise(got));
        if (span == 0) {
            c.mismatch(("attribute " + name + " of " + e.name).c_str(), "(absent)", want);
        } else if (value != want && collapse(value) != want) {
            c.mismatch(("attribute " + name + " of " + e.name).c_str(), value, want);
        }
    }
}

int32_t onItem(XMLmin *record) {
    Comparison &c = *current;
    if (record->kind == XML_TEXT) {
        c.pending += record->buf;
        return 0;
    }
    if (record->tag[0] == '?') return 0; // a processing instruction
    c.flushText();
    ++c.tags;
    if ((record->kind & XML_START) != 0) {
        const Event *e = c.take(Type::Start, "start tag");
        if (e != nullptr) {
            if (e->name != record->tag)
                c.mismatch("start tag", record->tag, e->name);
            else
                compareStart(record, *e, c);
        }
    }
    if ((record->kind & XML_END) != 0) {
        const Event *e = c.take(Type::End, "end tag");
        if (e != nullptr && e->name != record->tag) c.mismatch("end tag", record->tag, e->name);
    }
    return 0;
}

// Whether the reader ends the document at a ">" in a text, which XML allows
// there (a "&gt;" is no such ">"): the reader then returns with bytes of the
// file unread. Rewinds the file.
bool endsAtGreaterThan(FILE *f) {
    XMLmin *record = new_XMLmin(32768, 1);
    if (record == nullptr) return false;
    XML_stream(record, f);
    nul_XMLmin(record);
    const bool unread = getc(f) != EOF;
    rewind(f);
    return unread;
}

// 0: same, 1: different, 77: skipped.
int compareFile(const char *path) {
    FILE *f = fopen(path, "r");
    if (f == nullptr) {
        printf("%s: skipped (absent)\n", path);
        return 77;
    }
    Expected expected;
    std::string why;
    if (!readExpected(path, expected, why)) {
        fclose(f);
        printf("%s: skipped (%s)\n", path, why.c_str());
        return 77;
    }
    if (endsAtGreaterThan(f)) {
        fclose(f);
        printf("%s: skipped (\">\" in a text)\n", path);
        return 77;
    }
    XMLmin *record = new_XMLmin(32768, 64);
    if (record == nullptr) {
        fclose(f);
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    auto *c = new Comparison;
    c->expected = &expected;
    current = c;
    record->callback = onItem;
    printf("%s:\n", path);
    XML_stream(record, f);
    c->flushText();
    if (c->next != expected.events.size())
        c->mismatch("end of document", "end of document",
                    std::to_string(expected.events.size() - c->next) + " events more");
    printf("  %ld tags, %ld attributes (%ld with references), %ld texts (%ld with references) "
           "compared; %ld attributes and %ld texts skipped; %ld differences\n",
           c->tags, c->attributes, c->attributesDecoded, c->texts, c->textsDecoded,
           c->attributesSkipped, c->textsSkipped, c->mismatches);
    const int result = c->mismatches == 0 ? 0 : 1;
    delete c;
    nul_XMLmin(record);
    fclose(f);
    return result;
}

} // namespace

int main(int argc, char **argv) {
    LIBXML_TEST_VERSION
    bool compared = false;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        int r = compareFile(argv[i]);
        if (r != 77) compared = true;
        if (r == 1) ok = false;
    }
    xmlCleanupParser();
    if (!ok) return 1;
    return compared ? 0 : 77;
}
