// Standard reading against libxml2's SAX2 parser, on generated documents that
// use every construct standard reading changes and on real documents:
//
//     standard_diff model|reader [FILE...]
//
// "model" reads every document with the byte-at-a-time model of the fuzz
// targets, "reader" with the reader itself (record->options =
// XMLMIN_STANDARD), which must also deliver exactly the model's items. Either
// way, what is compared is what standard reading promises for a well-formed
// document: every attribute that libxml2 reports, found by name with the
// attribute locator and decoded with XML_decode, has libxml2's value; the
// character data between two element tags, joined from the text items
// (decoded, except CDATA sections), is libxml2's, left aside white space that
// stands alone between two pieces of markup; every element tag is there with
// its name; and the document ends as a whole one. Values and texts that hold
// a reference to an entity the document declares itself are not compared
// (the reader knows only the five predefined ones), nor documents in another
// encoding than UTF-8. The generated documents come from a fixed seed and
// must all be well-formed; a real document that libxml2 rejects or that is
// absent is skipped. The status is 1 on any difference.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "model.h"
#include "xmlmin.h"

namespace {

bool isBlank(const std::string &s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string decoded(std::string text) {
    text.resize(static_cast<size_t>(XML_decode(text.data())));
    return text;
}

// A reference that XML_decode leaves alone: one to an entity the document
// declares. (A bare "&" is no well-formed XML.)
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

// Attributes of a declared type other than CDATA are collapsed further by
// XML, which the reader leaves to its caller.
std::string collapse(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

enum class Type { Start, End, Text };

struct Event {
    Type type;
    std::string name;                                       // tags, cut to 63 characters
    std::vector<std::pair<std::string, std::string>> attrs; // libxml2's start tags
    std::string text;  // the joined text; the tag's text for the reader's start tags
    bool skip = false; // the text holds a reference to a declared entity
};

// ---- libxml2's view ----

struct Expected {
    xmlParserCtxtPtr ctxt = nullptr; // events of other contexts (entity checks) are ignored
    std::vector<Event> events;
    std::string segment; // character data since the last piece of markup
    bool segmentIsCdata = false;
    std::string pending; // the text since the last element tag
    bool pendingSkip = false;
    std::set<std::string> collapsed; // "element attribute" of a declared non-CDATA type

    // White space that stands alone between two pieces of markup is left
    // aside; a CDATA section always counts.
    void closeSegment() {
        if (segmentIsCdata || !isBlank(segment)) pending += segment;
        segment.clear();
        segmentIsCdata = false;
    }
    void add(const char *text, int length, bool cdata) {
        if (cdata != segmentIsCdata || cdata) closeSegment();
        segmentIsCdata = cdata;
        segment.append(text, static_cast<size_t>(length));
        if (cdata) closeSegment();
    }
    void flush() {
        closeSegment();
        if (!pending.empty() || pendingSkip) {
            Event e{Type::Text, {}, {}, pending, pendingSkip};
            events.push_back(e);
        }
        pending.clear();
        pendingSkip = false;
    }
};

Expected *expected;

bool mine(void *ctx) { return expected != nullptr && ctx == expected->ctxt; }

std::string qualified(const xmlChar *localname, const xmlChar *prefix) {
    std::string name = reinterpret_cast<const char *>(localname);
    if (prefix != nullptr) name = reinterpret_cast<const char *>(prefix) + (":" + name);
    return name;
}

void onStart(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *,
             int nbNamespaces, const xmlChar **namespaces, int nbAttributes, int nbDefaulted,
             const xmlChar **attributes) {
    if (!mine(ctx)) return;
    expected->flush();
    Event e{Type::Start, qualified(localname, prefix).substr(0, 63), {}, {}, false};
    for (int i = 0; i < nbNamespaces; ++i) {
        const xmlChar *p = namespaces[2 * i];
        const auto *uri = reinterpret_cast<const char *>(namespaces[2 * i + 1]);
        e.attrs.emplace_back(p == nullptr ? "xmlns" : "xmlns:" + qualified(p, nullptr),
                             uri != nullptr ? uri : "");
    }
    // Defaulted attributes come last and stand nowhere in the tag.
    for (int i = 0; i < nbAttributes - nbDefaulted; ++i) {
        const xmlChar **a = attributes + 5 * i;
        const auto *begin = reinterpret_cast<const char *>(a[3]);
        const auto *end = reinterpret_cast<const char *>(a[4]);
        // Without entity substitution libxml2 writes each "&" of a value as
        // "&#38;", which no value can hold otherwise.
        std::string value(begin, end);
        for (size_t at = value.find("&#38;"); at != std::string::npos;
             at = value.find("&#38;", at + 1))
            value.replace(at, 5, "&");
        e.attrs.emplace_back(qualified(a[0], a[1]), value);
    }
    expected->events.push_back(e);
}

void onEnd(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *) {
    if (!mine(ctx)) return;
    expected->flush();
    expected->events.push_back(
        Event{Type::End, qualified(localname, prefix).substr(0, 63), {}, {}, false});
}

void onCharacters(void *ctx, const xmlChar *text, int length) {
    if (mine(ctx)) expected->add(reinterpret_cast<const char *>(text), length, false);
}
void onCdata(void *ctx, const xmlChar *text, int length) {
    if (mine(ctx)) expected->add(reinterpret_cast<const char *>(text), length, true);
}
void onMarkup(void *ctx, const xmlChar *) {
    if (mine(ctx)) expected->closeSegment();
}
void onInstruction(void *ctx, const xmlChar *, const xmlChar *) {
    if (mine(ctx)) expected->closeSegment();
}
void onReference(void *ctx, const xmlChar *) {
    if (mine(ctx)) expected->pendingSkip = true;
}
void onAttributeDecl(void *ctx, const xmlChar *element, const xmlChar *name, int type, int def,
                     const xmlChar *dflt, xmlEnumerationPtr tree) {
    if (mine(ctx) && type != XML_ATTRIBUTE_CDATA) {
        expected->collapsed.insert(std::string(reinterpret_cast<const char *>(element)) + " " +
                                   reinterpret_cast<const char *>(name));
    }
    xmlSAX2AttributeDecl(ctx, element, name, type, def, dflt, tree);
}

// Reads the document with libxml2; false, with the reason, when it is no
// well-formed UTF-8 document.
bool readExpected(const std::string &document, Expected &out, std::string &why) {
    xmlSAXHandler sax;
    memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = onCharacters;
    sax.ignorableWhitespace = onCharacters;
    sax.cdataBlock = onCdata;
    sax.comment = onMarkup;
    sax.processingInstruction = onInstruction;
    sax.reference = onReference;
    sax.attributeDecl = onAttributeDecl;
    xmlParserCtxtPtr ctxt =
        xmlCreateMemoryParserCtxt(document.data(), static_cast<int>(document.size()));
    if (ctxt == nullptr) {
        why = "libxml2 cannot read it";
        return false;
    }
    *ctxt->sax = sax;
    xmlCtxtUseOptions(ctxt,
                      XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    out.ctxt = ctxt;
    expected = &out;
    xmlParseDocument(ctxt);
    expected = nullptr;
    out.flush();
    const bool wellFormed = ctxt->wellFormed != 0;
    std::string error = "libxml2 rejects it";
    if (ctxt->lastError.message != nullptr)
        error +=
            " at line " + std::to_string(ctxt->lastError.line) + ": " + ctxt->lastError.message;
    const char *encoding = reinterpret_cast<const char *>(ctxt->encoding);
    const bool utf8 = encoding == nullptr || strcasecmp(encoding, "UTF-8") == 0;
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
    if (!wellFormed) why = error;
    if (wellFormed && !utf8) why = std::string("encoded in ") + encoding;
    return wellFormed && utf8;
}

// ---- The side under test: its items, and its locator ----

struct Side {
    std::vector<fuzz::Item> items;
    int32_t ending = XML_END_NONE;
    // The value found by name in a start tag's text, as stored.
    std::optional<std::string> (*attribute)(const std::string &text, const std::string &name);
};

std::optional<std::string> modelAttribute(const std::string &text, const std::string &name) {
    return fuzz::modelAttribute(text, name, true);
}

// The reader's locator, over the tag's text held in a record of its own.
XMLmin *held;
std::optional<std::string> readerAttribute(const std::string &text, const std::string &name) {
    memcpy(held->buf, text.c_str(), text.size() + 1);
    const int32_t span = XML_attribute(held, name.c_str());
    if (span == 0) return std::nullopt;
    const auto start = static_cast<size_t>(static_cast<uint32_t>(span) >> 16);
    return text.substr(start, static_cast<uint32_t>(span) & 0xFFFFu);
}

std::vector<fuzz::Item> *collected;
int32_t collect(XMLmin *record) {
    collected->push_back(fuzz::Item{record->kind, 0, record->tag, record->buf, record->level});
    return 0;
}
// A tag that does not fit ends the document, not the run; the tags of the
// documents read here all fit, so the items then differ from the model's.
int32_t tagTooLong(XMLmin *) { return 0; }

// The reader over a scratch file holding the document.
bool readWithReader(const std::string &document, int32_t bufSize, Side &side) {
    FILE *file = tmpfile();
    if (file == nullptr || fwrite(document.data(), 1, document.size(), file) != document.size() ||
        fflush(file) != 0) {
        if (file != nullptr) fclose(file);
        return false;
    }
    rewind(file);
    XMLmin *record = new_XMLmin(bufSize, 64);
    if (record == nullptr) {
        fclose(file);
        return false;
    }
    record->options = XMLMIN_STANDARD;
    record->callback = collect;
    record->overflow = tagTooLong;
    collected = &side.items;
    XML_stream(record, file);
    side.ending = record->ending;
    nul_XMLmin(record);
    fclose(file);
    side.attribute = readerAttribute;
    return true;
}

// The element tags and joined texts of the side's items.
std::vector<Event> eventsOf(const std::vector<fuzz::Item> &items) {
    std::vector<Event> events;
    std::string text, plain;
    bool skip = false;
    auto endPlain = [&] {
        skip = skip || holdsDeclaredEntity(plain);
        text += decoded(plain);
        plain.clear();
    };
    auto flush = [&] {
        endPlain();
        if (!text.empty()) events.push_back(Event{Type::Text, {}, {}, text, skip});
        text.clear();
        skip = false;
    };
    for (const fuzz::Item &item : items) {
        if (item.kind == XML_TEXT) {
            plain += item.text; // a reference may straddle two chunks
        } else if (item.kind == (XML_TEXT | XML_CDATA)) {
            endPlain();
            text += item.text;
        } else if (item.tag.empty() || item.tag[0] != '?') {
            flush();
            if ((item.kind & XML_START) != 0)
                events.push_back(Event{Type::Start, item.tag, {}, item.text, false});
            if ((item.kind & XML_END) != 0)
                events.push_back(Event{Type::End, item.tag, {}, {}, false});
        }
    }
    flush();
    return events;
}

struct Tally {
    long tags = 0, attributes = 0, texts = 0, skipped = 0, differences = 0;
    std::string where;
    static std::string shown(const std::string &s) {
        std::string out;
        for (char c : s) {
            if (c == '\n') {
                out += "\\n";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c == '\r') {
                out += "\\r";
            } else {
                out += c;
            }
        }
        return out;
    }
    void differ(const std::string &what, const std::string &got, const std::string &want,
                const char *source = "libxml2") {
        if (++differences <= 10)
            fprintf(stderr, "  %s: %s: got '%s', %s '%s'\n", where.c_str(), what.c_str(),
                    shown(got).c_str(), source, shown(want).c_str());
    }
};

void compare(const Expected &want, const Side &side, Tally &t) {
    const std::vector<Event> got = eventsOf(side.items);
    if (side.ending != XML_END_INPUT)
        t.differ("ending", std::to_string(side.ending), std::to_string(XML_END_INPUT));
    const size_t n = std::min(got.size(), want.events.size());
    for (size_t i = 0; i < n; ++i) {
        const Event &g = got[i];
        const Event &w = want.events[i];
        const std::string at = "event " + std::to_string(i);
        if (g.type != w.type) {
            static const char *const kTypes[] = {"start tag", "end tag", "text"};
            t.differ(at, kTypes[static_cast<int>(g.type)], kTypes[static_cast<int>(w.type)]);
            return; // everything after is out of step
        }
        if (w.type == Type::Text) {
            if (g.skip || w.skip) {
                ++t.skipped;
            } else {
                ++t.texts;
                if (g.text != w.text) t.differ(at + " text", g.text, w.text);
            }
            continue;
        }
        ++t.tags;
        if (g.name != w.name) t.differ(at + " tag", g.name, w.name);
        for (const auto &[name, value] : w.attrs) {
            const std::optional<std::string> raw = side.attribute(g.text, name);
            if (!raw) {
                t.differ(at + " attribute " + name, "(absent)", value);
                continue;
            }
            if (holdsDeclaredEntity(*raw)) {
                ++t.skipped;
                continue;
            }
            ++t.attributes;
            const std::string value2 = decoded(*raw);
            const bool declared = want.collapsed.count(w.name + " " + name) != 0;
            if (value2 != value && !(declared && collapse(value2) == value))
                t.differ(at + " attribute " + name, value2, value);
        }
    }
    if (got.size() != want.events.size())
        t.differ("events", std::to_string(got.size()), std::to_string(want.events.size()));
}

// 0: same, 1: different, 77: skipped.
int compareDocument(const std::string &name, const std::string &document, int32_t bufSize,
                    bool reader, bool mustBeWellFormed, Tally &t) {
    t.where = name + " (buffer " + std::to_string(bufSize) + ")";
    Expected want;
    std::string why;
    if (!readExpected(document, want, why)) {
        if (mustBeWellFormed) {
            fprintf(stderr, "  %s: %s\n", t.where.c_str(), why.c_str());
            ++t.differences;
            return 1;
        }
        printf("%s: skipped (%s)\n", name.c_str(), why.c_str());
        return 77;
    }
    const long before = t.differences;
    fuzz::ModelRules rules;
    rules.standard = true;
    const auto *bytes = reinterpret_cast<const uint8_t *>(document.data());
    fuzz::ModelResult model = fuzz::modelRead(bytes, document.size(), bufSize, rules);
    Side side{std::move(model.items), model.ending, modelAttribute};
    if (reader) {
        Side real;
        if (!readWithReader(document, bufSize, real)) {
            fprintf(stderr, "%s: cannot set up the reader\n", name.c_str());
            return 1;
        }
        // The reader's items are the model's, level by level.
        const size_t n = std::min(real.items.size(), side.items.size());
        for (size_t i = 0; i < n && t.differences - before < 3; ++i) {
            const fuzz::Item &a = real.items[i];
            const fuzz::Item &b = side.items[i];
            if (a.kind != b.kind || a.tag != b.tag || a.text != b.text || a.level != b.level)
                t.differ("item " + std::to_string(i) + " against the model",
                         std::to_string(a.kind) + " " + a.tag + " [" + a.text + "] level " +
                             std::to_string(a.level),
                         std::to_string(b.kind) + " " + b.tag + " [" + b.text + "] level " +
                             std::to_string(b.level),
                         "the model");
        }
        if (real.items.size() != side.items.size())
            t.differ("items against the model", std::to_string(real.items.size()),
                     std::to_string(side.items.size()), "the model");
        side = std::move(real);
    }
    compare(want, side, t);
    return t.differences == before ? 0 : 1;
}

// ---- Generated documents ----

// splitmix64: the same numbers on every machine.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    size_t below(size_t bound) { return static_cast<size_t>(next() % bound); }
    bool percent(int chance) { return below(100) < static_cast<size_t>(chance); }
    template <size_t N> const char *pick(const char *const (&list)[N]) { return list[below(N)]; }

  private:
    uint64_t state_;
};

// Line ends as other tools write them; standard reading makes each one LF.
const char *const kLineEnds[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\r\r"};
// What separates two attributes, or a name from "=" and "=" from the value.
const char *const kSeparators[] = {" ", "\t", "\n", "\r\n", "\r", "  ", " \t", "\t\r\n  "};
const char *const kAround[] = {"", "", "", " ", "\t", "\n", "\r\n"};
const char *const kValuePieces[] = {"plain",       "two words", "\t",     "\n",
                                    "\r\n",        "\r",        " ",      "&amp;",
                                    "&lt;",        "&gt;",      "&#10;",  "&#x9;",
                                    "&#13;",       "&#xE9;",    "&#233;", "\xC3\xA9t\xC3\xA9",
                                    ">",           "a=b",       "name=",  "type='wrong'",
                                    "value=\"x\"", " name ",    "=",      "/",
                                    "?",           "]]>",       "<!--"};
const char *const kWords[] = {"text",   "a",      "Ann",    "b > c", ">",         "x=y",
                              "'q'",    "\"dq\"", "&amp;",  "&lt;",  "&gt;",      "&quot;",
                              "&apos;", "&#60;",  "&#x3C;", "&#38;", "&#x1F600;", "\xE2\x82\xAC",
                              "?>",     "]",      "]]",     "--"};
const char *const kNames[] = {"a", "item", "user", "param", "e-1", "long.name_x", "p:x"};
const char *const kAttributes[] = {"a",     "b",  "name", "type",     "note",
                                   "value", "id", "p:q",  "xml:lang", "nametag"};

struct Generator {
    Random r;
    int32_t bufSize;
    std::string doc;

    Generator(uint64_t seed, int32_t capacity) : r(seed), bufSize(capacity) {}

    size_t chunk() const { return static_cast<size_t>(bufSize - 1); }

    std::string value(char quote) {
        std::string v;
        for (size_t n = r.below(6); n > 0; --n) {
            std::string piece = r.pick(kValuePieces);
            if (piece == "]]>" || piece == "<!--") piece = piece == "]]>" ? "]]&gt;" : "&lt;!--";
            for (char &c : piece)
                if (c == quote) c = quote == '"' ? '\'' : '"';
            // The other quote may stand as it is; this one only as a reference.
            if (r.percent(20)) piece += quote == '"' ? "&quot;" : "&apos;";
            if (piece.find(quote) != std::string::npos) continue;
            v += piece;
        }
        return v;
    }

    // A start or empty-element tag that fits the buffer: attributes after
    // every kind of white space, names inside other values, white space
    // around "=".
    std::string startTag(const std::string &name, bool root, bool empty) {
        for (size_t attempts = 0;; ++attempts) {
            std::string tag = "<" + name;
            std::vector<std::string> used;
            if (root) {
                tag += std::string(r.pick(kSeparators)) + "xmlns:p=\"urn:p\"";
                used.push_back("xmlns:p");
            }
            const size_t count = attempts > 4 ? 0 : r.below(5);
            for (size_t i = 0; i < count; ++i) {
                std::string attribute = r.pick(kAttributes);
                bool seen = false;
                for (const std::string &u : used) seen = seen || u == attribute;
                if (seen) continue;
                used.push_back(attribute);
                const char quote = r.percent(50) ? '"' : '\'';
                tag += r.pick(kSeparators) + attribute + r.pick(kAround) + "=" + r.pick(kAround) +
                       quote + value(quote) + quote;
            }
            if (r.percent(30)) tag += r.pick(kSeparators);
            tag += empty ? "/>" : ">";
            // CR LF pairs count once; the tag must fit with its terminator.
            size_t stored = tag.size() - 2;
            for (size_t at = tag.find("\r\n"); at != std::string::npos;
                 at = tag.find("\r\n", at + 1))
                --stored;
            if (stored + 1 < static_cast<size_t>(bufSize) || (attempts > 4 && !root)) return tag;
        }
    }

    // A text: words and short white space, never two white space pieces in
    // a row and a word last, so no chunk of a long text holds white space
    // only.
    std::string text(size_t atLeast) {
        std::string t;
        bool white = r.percent(50);
        bool lastWhite = true;
        // It ends in a word, so that its last chunk holds one.
        while (t.size() < atLeast || lastWhite) {
            if (white) {
                t += r.percent(50) ? r.pick(kLineEnds) : r.percent(50) ? " " : "\t";
            } else {
                for (size_t n = 1 + r.below(3); n > 0; --n) t += r.pick(kWords);
            }
            lastWhite = white;
            white = !white;
        }
        // "]]>" may not stand in a text.
        for (size_t at = t.find("]]>"); at != std::string::npos; at = t.find("]]>", at))
            t.replace(at + 2, 1, "&gt;");
        return t;
    }

    // CDATA content of a length around the chunk size, its line ends
    // written in every style.
    std::string cdata() {
        const size_t lengths[] = {0,
                                  1,
                                  2,
                                  chunk() - 1,
                                  chunk(),
                                  chunk() + 1,
                                  2 * chunk(),
                                  2 * chunk() + 1,
                                  r.below(3 * chunk())};
        const size_t length = lengths[r.below(sizeof lengths / sizeof lengths[0])];
        std::string content;
        const bool blank = r.percent(15);
        static const char kCharacters[] = "ab<>&]'\"\n \t=/!-?";
        while (content.size() < length) {
            char c = blank ? " \n\t"[r.below(3)] : kCharacters[r.below(sizeof kCharacters - 1)];
            // No "]]>" inside the section.
            if (c == '>' && content.size() >= 2 &&
                content.compare(content.size() - 2, 2, "]]") == 0)
                c = 'x';
            content += c;
        }
        std::string written = "<![CDATA[";
        for (char c : content) {
            if (c == '\n') {
                written += r.percent(30) ? "\r\n" : r.percent(30) ? "\r" : "\n";
            } else {
                written += c;
            }
        }
        return written + "]]>";
    }

    std::string misc() {
        switch (r.below(5)) {
        case 0:
            return "<!-- a > b 'c' \"d\" <e> - f -->";
        case 1:
            return "<?pi don't \"stop?>";
        case 2:
            return "<?pi-2 a='?' b=\"x > y\"?>";
        case 3:
            return "<!---->";
        default:
            return "<?p?>";
        }
    }

    void element(int depth, bool root) {
        std::string name = root ? "root" : r.pick(kNames);
        if (!root && r.percent(25)) {
            doc += startTag(name, false, true);
            return;
        }
        doc += startTag(name, root, false);
        // Texts stand between pieces of markup: white space then stands
        // alone, and no chunk of a long text holds white space only.
        bool afterText = false;
        auto textPiece = [&] {
            if (afterText) doc += misc();
            afterText = true;
        };
        for (size_t n = r.below(depth > 3 ? 3 : 7); n > 0; --n) {
            switch (r.below(8)) {
            case 0:
            case 1:
                textPiece();
                doc += text(1 + r.below(20));
                break;
            case 2: // a long text, chunked by the buffer
                textPiece();
                doc += text(chunk() - 2 + r.below(2 * chunk()));
                break;
            case 3:
                doc += cdata();
                afterText = false;
                break;
            case 4:
                doc += misc();
                afterText = false;
                break;
            case 5: // white space alone, of any length
                textPiece();
                for (size_t k = r.below(2 * chunk()); k > 0; --k) doc += " \t\n\r"[r.below(4)];
                break;
            default:
                if (depth < 6) element(depth + 1, false);
                afterText = false;
                break;
            }
        }
        doc += "</" + name + r.pick(kAround) + ">";
    }

    std::string document() {
        doc.clear();
        if (r.percent(30)) doc += "\xEF\xBB\xBF";
        if (r.percent(40)) {
            doc += r.percent(50) ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 : "<?xml version='1.0'\tstandalone='yes'?>";
        } else if (r.percent(50)) {
            for (size_t k = 1 + r.below(5); k > 0; --k) doc += r.pick(kSeparators);
        }
        for (size_t k = r.below(3); k > 0; --k) doc += r.pick(kLineEnds) + misc();
        if (r.percent(30))
            doc += "\r\n<!DOCTYPE root [\r\n<!ELEMENT root ANY>\r\n<!-- ] > -->\r\n]>";
        doc += r.pick(kLineEnds);
        element(0, true);
        for (size_t k = r.below(3); k > 0; --k) doc += r.pick(kLineEnds) + misc();
        if (r.percent(50)) doc += r.pick(kLineEnds);
        return doc;
    }
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || (strcmp(argv[1], "model") != 0 && strcmp(argv[1], "reader") != 0)) {
        fprintf(stderr, "usage: standard_diff model|reader [FILE...]\n");
        return 2;
    }
    const bool reader = strcmp(argv[1], "reader") == 0;
    LIBXML_TEST_VERSION
    held = new_XMLmin(32768, 1);
    if (held == nullptr) return 1;
    held->options = XMLMIN_STANDARD;

    bool ok = true;
    Tally generated;
    const int32_t kCapacities[] = {64, 100, 512, 8192};
    int documents = 0;
    for (int32_t capacity : kCapacities) {
        for (uint64_t seed = 1; seed <= 150; ++seed) {
            Generator g(seed * 7919 + static_cast<uint64_t>(capacity), capacity);
            const std::string doc = g.document();
            const std::string name = "generated document " + std::to_string(seed);
            if (compareDocument(name, doc, capacity, reader, true, generated) != 0) {
                ok = false;
                // XMLMIN_DIFF_DUMP=DIR keeps each document that differs.
                if (const char *dump = getenv("XMLMIN_DIFF_DUMP")) {
                    const std::string path = std::string(dump) + "/generated-" +
                                             std::to_string(capacity) + "-" + std::to_string(seed) +
                                             ".xml";
                    if (FILE *out = fopen(path.c_str(), "wb")) {
                        fwrite(doc.data(), 1, doc.size(), out);
                        fclose(out);
                    }
                }
            }
            ++documents;
        }
    }
    printf("%d generated documents: %ld tags, %ld attributes, %ld texts compared; %ld "
           "differences\n",
           documents, generated.tags, generated.attributes, generated.texts, generated.differences);

    for (int i = 2; i < argc; ++i) {
        FILE *f = fopen(argv[i], "rb");
        if (f == nullptr) {
            printf("%s: skipped (absent)\n", argv[i]);
            continue;
        }
        std::string doc;
        char block[65536];
        size_t n;
        while ((n = fread(block, 1, sizeof block, f)) > 0) doc.append(block, n);
        fclose(f);
        for (int32_t capacity : {8192, 32768}) {
            Tally t;
            const int r = compareDocument(argv[i], doc, capacity, reader, false, t);
            if (r == 77) break;
            if (r != 0) ok = false;
            printf("%s (buffer %d): %ld tags, %ld attributes, %ld texts compared, %ld skipped; "
                   "%ld differences\n",
                   argv[i], capacity, t.tags, t.attributes, t.texts, t.skipped, t.differences);
        }
    }
    nul_XMLmin(held);
    xmlCleanupParser();
    return ok ? 0 : 1;
}
