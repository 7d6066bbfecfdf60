// Writes a deterministic XML document for the benchmarks.
//
//     xmlmin_gen SHAPE BYTES [FILE]
//
// SHAPE is one of
//   directory  a profile directory: many small user and param elements,
//              indentation, comments, an XML declaration and a few long texts;
//   records    an attribute-heavy record dump: tags with dozens of attributes,
//              "name" and "value" late among look-alikes such as "nickname"
//              or "valuetype", and long text blocks;
//   attributes an attribute-dense listing: every tag on a line of its own with
//              dozens of short attributes, "name" and "value" among the middle
//              ones, and little text besides the indentation.
// The document grows until it holds at least BYTES bytes (0 gives the smallest
// document of the shape), then its elements are closed. Without FILE it goes
// to standard output. The same arguments give the same bytes on every machine:
// the generator has its own random number source and no locale.
//
// Every parser compared must print the same profile lines, so the documents
// keep to what all of them read alike: UTF-8, no entity or character
// references, no "&" anywhere, no ">" or "<" in texts and attribute values,
// attributes separated by spaces on the tag's own line, no attribute twice
// in one tag, and values that hold no "=" and no word "name" or "value" (a
// word inside a value is a candidate for the reader's attribute search).
// Ages are plain decimals, so any correct conversion narrowed to single
// precision agrees. No tag comes near the reader's 8192-byte text buffer;
// long texts are fine, the reader delivers them in chunks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kTagLimit = 8000;      // longest tag text the generator writes
constexpr size_t kFlushSize = 1u << 20; // output is written in pieces of this size
constexpr uint64_t kSeed = 0x786d6c6d696eULL;

// splitmix64: small, fast, and the same everywhere.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // 0 <= result < bound; the tiny modulo bias does not matter here.
    size_t below(size_t bound) { return static_cast<size_t>(next() % bound); }
    int between(int low, int high) {
        return low + static_cast<int>(below(static_cast<size_t>(high - low + 1)));
    }
    // True with the given chance in percent.
    bool percent(int chance) { return below(100) < static_cast<size_t>(chance); }
    template <size_t N> const char *pick(const char *const (&list)[N]) { return list[below(N)]; }

  private:
    uint64_t state_;
};

// The same seed gives the same bytes whatever the compiler only while no
// expression holds two draws: the order in which operands and arguments are
// evaluated is unspecified. Draws go into locals, one statement each.

const char *const kGiven[] = {
    "Aroha",  "Bruno",  "Chidi",  "Dana",    "Eun-ji",  "Farida",  "Gustavo", "Hana",
    "Ivan",   "Jun",    "Kofi",   "Leilani", "Mateo",   "Nadia",   "Oskar",   "Priya",
    "Quinn",  "Rafael", "Sione",  "Tomasz",  "Ugo",     "Vera",    "Wiremu",  "Ximena",
    "Yusuf",  "Zoë",    "Łukasz", "Søren",   "José",    "Ngọc",    "Amaru",   "Beatriz",
    "Cormac", "Dagny",  "Émile",  "Fatima",  "Giorgos", "Hiroshi", "Ingrid",  "Jabari"};
const char *const kFamily[] = {
    "Ngata",    "Salgado", "Okafor",         "Whitfield",    "Park",     "O'Neil",    "Müller",
    "Nakamura", "Haddad",  "Kowalski",       "Ferreira",     "Tupou",    "Lindqvist", "Mbeki",
    "García",   "Nguyễn",  "Ó Súilleabháin", "Van der Berg", "Al-Sayed", "Petrov",    "Kealoha",
    "Rossi",    "Dubois",  "Andersen",       "Tanaka",       "Mendoza",  "Kaur",      "Smith"};
const char *const kCountries[] = {"NZ", "PT", "NG", "CA", "KR", "DE", "JP", "BR", "FJ", "SE",
                                  "PL", "TO", "ES", "VN", "IN", "MX", "IE", "GR", "ZA", "US"};
// Longer than the 31 bytes a country keeps: every program cuts it alike.
const char *const kLongCountries[] = {"Aotearoa New Zealand",
                                      "United Kingdom of Great Britain and Northern Ireland",
                                      "Saint Vincent and the Grenadines", "Côte d'Ivoire"};
const char *const kWords[] = {
    "the",     "reading",    "circle",      "met",     "on",      "a",        "quiet",
    "evening", "to",         "discuss",     "letters", "from",    "harbour",  "towns",
    "and",     "mountain",   "villages",    "every",   "member",  "brought",  "notes",
    "about",   "weather",    "travel",      "food",    "music",   "gardens",  "old",
    "maps",    "river",      "crossings",   "winter",  "markets", "small",    "boats",
    "long",    "roads",      "bright",      "lamps",   "paper",   "ink",      "stories",
    "friends", "neighbours", "songs",       "bread",   "tea",     "rain",     "wind",
    "stone",   "bridges",    "lighthouse",  "orchard", "library", "postcard", "journey",
    "harvest", "festival",   "school",      "teacher", "student", "coffee",   "island",
    "with",    "over",       "under",       "before",  "after",   "while",    "their",
    "many",    "few",        "some",        "was",     "were",    "had",      "café",
    "naïve",   "façade",     "smörgåsbord", "(aside)", "50%",     "#3",       "x/y",
    "a;b",     "semi:colon", "Ünïcödé"};
// Words only texts hold: an attribute value holds one kind of quote at most.
const char *const kTextWords[] = {"\"quoted\"", "it's", "'single'", "don't", "--", "?", "!"};
const char *const kExtraParams[] = {"Email", "Joined",  "Language", "Theme",      "Phone",
                                    "age",   "country", "Timezone", "Newsletter", "Plan"};
const char *const kStatuses[] = {"active", "dormant", "pending", "closed", "trial"};

// Attribute names without any likeness to "name" or "value".
const char *const kFillers[] = {
    "id",     "uid",      "created",  "updated",  "status", "flags",  "tier",   "region", "office",
    "phone",  "mobile",   "fax",      "street",   "city",   "zip",    "state",  "lang",   "tz",
    "theme",  "score",    "rank",     "level",    "badge",  "quota",  "limit",  "owner",  "team",
    "dept",   "role",     "title",    "manager",  "tags",   "color",  "shape",  "source", "origin",
    "batch",  "checksum", "rev",      "etag",     "weight", "height", "width",  "depth",  "motto",
    "hobby",  "pet",      "vehicle",  "locker",   "shift",  "grade",  "mentor", "cohort", "channel",
    "device", "browser",  "referrer", "campaign", "segment"};
// Attribute names that start like, end like or differ in case from "name".
const char *const kNameLookalikes[] = {
    "nickname", "username",  "surname",   "fullname", "display_name", "namespace",
    "names",    "namesake",  "name_hint", "renamed",  "nameplate",    "Name",
    "NAME",     "firstname", "lastname",  "name2",    "name_alt",     "codename",
    "filename", "pname",     "namecheck", "nameless", "xname"};
// The same for "value".
const char *const kValueLookalikes[] = {
    "valuetype", "values",     "default_value", "evalue",  "value2",    "Value",     "valuation",
    "valued",    "value_unit", "VALUE",         "revalue", "valueless", "value_min", "value_max"};

// The document being written, flushed to the output in large pieces.
class Document {
  public:
    Document(FILE *out, size_t target) : out_(out), target_(target) {
        text_.reserve(2 * kFlushSize);
    }

    bool full() const { return written_ + text_.size() >= target_; }

    void put(const std::string &s) { put(s.data(), s.size()); }
    void put(const char *s) { put(s, std::strlen(s)); }
    void put(const char *s, size_t n) {
        text_.append(s, n);
        if (text_.size() >= kFlushSize) flush();
    }
    void indent(int depth) {
        put("\n");
        for (int i = 0; i < depth; ++i) put("  ");
    }
    // A complete tag, from "<" to ">". Guards the limit every reader shares.
    void tag(const std::string &text) {
        if (text.size() > kTagLimit) {
            std::fprintf(stderr, "xmlmin_gen: internal error: tag of %zu bytes\n", text.size());
            std::exit(2);
        }
        put("<");
        put(text);
        put(">");
    }
    bool finish() {
        flush();
        return std::fflush(out_) == 0 && std::ferror(out_) == 0;
    }

  private:
    void flush() {
        if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) {
            std::perror("xmlmin_gen: write");
            std::exit(1);
        }
        written_ += text_.size();
        text_.clear();
    }

    FILE *out_;
    size_t target_;
    size_t written_ = 0;
    std::string text_;
};

// Appends ` key="value"` to a tag, with single quotes now and then; a value
// that holds a double quote takes single quotes and the other way round.
void attribute(std::string &tag, Random &random, const char *key, const std::string &value) {
    char quote = random.percent(20) ? '\'' : '"';
    if (value.find('"') != std::string::npos) quote = '\'';
    if (value.find('\'') != std::string::npos) quote = '"';
    tag += ' ';
    tag += key;
    tag += random.percent(1) ? " = " : "=";
    tag += quote;
    tag += value;
    tag += quote;
}

std::string personName(Random &random) {
    std::string name = random.pick(kGiven);
    name += ' ';
    name += random.pick(kFamily);
    return name;
}

std::string words(Random &random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += random.pick(kWords);
    }
    return text;
}

std::string number(Random &random, int low, int high) {
    return std::to_string(random.between(low, high));
}

// An age as plain decimal text: whole years mostly, some halves and quarters,
// all exact in binary so every conversion agrees.
std::string age(Random &random) {
    static const char *const kFractions[] = {".5", ".25", ".75", ".0"};
    std::string text = number(random, 16, 95);
    if (random.percent(15)) text += random.pick(kFractions);
    return text;
}

std::string country(Random &random) {
    return random.percent(2) ? random.pick(kLongCountries) : random.pick(kCountries);
}

std::string date(Random &random) {
    int year = random.between(1998, 2024);
    int month = random.between(1, 12);
    int day = random.between(1, 28);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// A paragraph of about `bytes` bytes, broken into indented lines; with
// `lines` false one single long line, like an encoded blob.
void longText(Document &doc, Random &random, size_t bytes, int depth, bool lines) {
    size_t done = 0;
    size_t column = 0;
    while (done < bytes) {
        const char *word = random.percent(5) ? random.pick(kTextWords) : random.pick(kWords);
        size_t n = std::strlen(word);
        if (lines && column + n > 72) {
            doc.indent(depth);
            done += 1 + 2 * static_cast<size_t>(depth);
            column = 0;
        } else if (done > 0) {
            doc.put(" ");
            ++done;
            ++column;
        }
        doc.put(word, n);
        done += n;
        column += n;
    }
}

void blob(Document &doc, Random &random, size_t bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string line;
    line.reserve(bytes + 2);
    for (size_t i = 0; i < bytes; ++i) line += kAlphabet[random.below(64)];
    line += "==";
    doc.put(line);
}

// ---- directory: many small elements -------------------------------------

void directoryParam(Document &doc, Random &random, int depth, const char *property,
                    const std::string *value) {
    std::string tag = "param";
    attribute(tag, random, "name", property);
    if (value != nullptr) attribute(tag, random, "value", *value);
    doc.indent(depth);
    if (random.percent(10)) {
        doc.tag(tag);
        doc.tag("/param");
    } else {
        doc.tag(tag + "/");
    }
}

void directoryUser(Document &doc, Random &random, int depth, long serial) {
    if (random.percent(5)) {
        doc.indent(depth);
        doc.put("<!-- user " + std::to_string(serial) + ": " + words(random, 6) + " -->");
    }
    std::string tag = "user";
    int form = random.between(1, 100);
    if (form <= 95)
        attribute(tag, random, "name", personName(random));
    else if (form <= 97)
        attribute(tag, random, "name", ""); // keeps the previous name
    char id[24];
    std::snprintf(id, sizeof id, "u%07ld", serial);
    attribute(tag, random, "id", id);
    if (random.percent(30)) attribute(tag, random, "status", random.pick(kStatuses));

    // An empty-element user prints at once, with what came before it.
    if (random.percent(10)) {
        doc.indent(depth);
        doc.tag(tag + "/");
        return;
    }
    doc.indent(depth);
    doc.tag(tag);

    // Age and Country, present, empty or without a value, among other
    // properties in any order.
    std::vector<int> order = {0, 1};
    for (int i = random.between(0, 3); i > 0; --i) order.push_back(2);
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random.below(i)]);
    for (int which : order) {
        std::string value;
        if (which == 0) {
            int form2 = random.between(1, 100);
            if (form2 <= 96) value = age(random);
            if (form2 == 97) continue; // no Age at all
            directoryParam(doc, random, depth + 1, "Age", form2 <= 98 ? &value : nullptr);
        } else if (which == 1) {
            int form2 = random.between(1, 100);
            if (form2 <= 90) value = country(random);
            if (form2 > 90 && form2 <= 94) continue; // no Country at all
            directoryParam(doc, random, depth + 1, "Country", form2 <= 97 ? &value : nullptr);
        } else {
            const char *property = random.pick(kExtraParams);
            value = std::strcmp(property, "Joined") == 0 ? date(random) : words(random, 2);
            directoryParam(doc, random, depth + 1, property, &value);
        }
    }
    if (random.percent(30)) {
        doc.indent(depth + 1);
        doc.put("<note>");
        doc.put(words(random, random.between(3, 12)));
        doc.put("</note>");
    }
    // A few long texts, some past the reader's buffer.
    if (random.percent(1)) {
        doc.indent(depth + 1);
        doc.put("<bio>");
        doc.indent(depth + 2);
        longText(doc, random, static_cast<size_t>(random.between(2000, 20000)), depth + 2, true);
        doc.indent(depth + 1);
        doc.put("</bio>");
    }
    doc.indent(depth);
    doc.tag("/user");
}

void directory(Document &doc, Random &random) {
    doc.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    doc.put("<!-- Profile directory: generated test data, the same on every run. -->\n");
    doc.put("<directory version=\"3\" exported=\"2024-05-01\">");
    long serial = 0;
    int group = 0;
    do {
        ++group;
        std::string tag = "group";
        attribute(tag, random, "id", "g" + std::to_string(group));
        attribute(tag, random, "label", words(random, 2));
        doc.indent(1);
        doc.tag(tag);
        doc.indent(2);
        doc.put("<!-- group " + std::to_string(group) + ", " + words(random, 4) + " -->");
        // A property outside any user still feeds the next line printed.
        if (random.percent(10)) {
            std::string value = country(random);
            directoryParam(doc, random, 2, "Country", &value);
        }
        for (int users = random.between(20, 200); users > 0; --users) {
            directoryUser(doc, random, 2, ++serial);
            if (doc.full()) break;
        }
        doc.indent(1);
        doc.tag("/group");
    } while (!doc.full());
    doc.put("\n</directory>\n");
}

// ---- records: attribute-heavy tags --------------------------------------

std::string fillerValue(Random &random) {
    switch (random.below(6)) {
    case 0:
        return number(random, 0, 1000000);
    case 1:
        return date(random);
    case 2:
        return words(random, random.between(1, 6));
    case 3:
        return random.pick(kStatuses);
    case 4: {
        std::string text = random.pick(kGiven);
        return text + "." + std::to_string(random.below(100));
    }
    default: {
        std::string text = words(random, 1);
        return text + "-" + number(random, 0, 99);
    }
    }
}

// Picks `count` distinct entries of a list.
template <size_t N>
std::vector<const char *> distinct(Random &random, const char *const (&list)[N], size_t count) {
    std::vector<const char *> all(list, list + N);
    for (size_t i = 0; i < count && i < N; ++i) std::swap(all[i], all[i + random.below(N - i)]);
    all.resize(count < N ? count : N);
    return all;
}

// A tag of `fillers` filler attributes and `lookalikes` look-alikes of the
// key attributes, with the key attributes themselves placed late.
std::string heavyTag(Random &random, const char *element, size_t fillers,
                     const std::vector<const char *> &lookalikes,
                     const std::vector<std::pair<const char *, std::string>> &keys) {
    std::vector<std::pair<const char *, std::string>> attrs;
    for (const char *key : distinct(random, kFillers, fillers))
        attrs.emplace_back(key, fillerValue(random));
    for (const char *key : lookalikes) attrs.emplace_back(key, fillerValue(random));
    for (size_t i = attrs.size(); i > 1; --i) std::swap(attrs[i - 1], attrs[random.below(i)]);
    // Late: somewhere in the last fifth, in the order given.
    size_t at = attrs.size() - attrs.size() / 5;
    for (const auto &key : keys) {
        at += random.below(attrs.size() - at + 1);
        attrs.insert(attrs.begin() + static_cast<long>(at), key);
        ++at;
    }
    std::string tag = element;
    for (const auto &a : attrs) {
        if (random.percent(3)) tag += ' '; // two spaces now and then
        attribute(tag, random, a.first, a.second);
    }
    return tag;
}

void recordsParam(Document &doc, Random &random, const char *property, const std::string *value) {
    std::vector<std::pair<const char *, std::string>> keys = {{"name", property}};
    if (value != nullptr) keys.emplace_back("value", *value);
    std::vector<const char *> lookalikes = distinct(random, kNameLookalikes, random.below(5));
    for (const char *v : distinct(random, kValueLookalikes, 2 + random.below(6)))
        lookalikes.push_back(v);
    doc.indent(2);
    doc.tag(heavyTag(random, "param", 6 + random.below(16), lookalikes, keys) + "/");
}

void record(Document &doc, Random &random, long serial) {
    std::string tag = "record";
    attribute(tag, random, "seq", std::to_string(serial));
    attribute(tag, random, "table", "people");
    for (const char *key : distinct(random, kFillers, 10))
        attribute(tag, random, key, fillerValue(random));
    doc.indent(0);
    doc.tag(tag);

    std::vector<std::pair<const char *, std::string>> keys;
    int form = random.between(1, 100);
    if (form <= 96)
        keys.emplace_back("name", personName(random));
    else if (form <= 98)
        keys.emplace_back("name", "");
    // Once in a while a name longer than the 255 bytes kept.
    if (form == 99) {
        std::string name = personName(random);
        keys.emplace_back("name", name + " " + words(random, 60));
    }
    std::vector<const char *> lookalikes = distinct(random, kNameLookalikes, 6 + random.below(14));
    std::string user = heavyTag(random, "user", 12 + random.below(40), lookalikes, keys);
    doc.indent(1);
    if (random.percent(8)) {
        doc.tag(user + "/");
    } else {
        doc.tag(user);
        std::string value = age(random);
        int ageForm = random.between(1, 100);
        if (ageForm <= 97)
            recordsParam(doc, random, "Age", &value);
        else if (ageForm == 98)
            recordsParam(doc, random, "Age", nullptr);
        value = country(random);
        if (random.percent(92)) recordsParam(doc, random, "Country", &value);
        if (random.percent(40)) {
            value = words(random, 3);
            recordsParam(doc, random, random.pick(kExtraParams), &value);
        }
        if (random.percent(60)) {
            doc.indent(2);
            doc.put("<text lang=\"en\">");
            longText(doc, random, static_cast<size_t>(random.between(500, 12000)), 3, true);
            doc.put("</text>");
        }
        if (random.percent(15)) {
            doc.indent(2);
            doc.put("<blob encoding=\"base64\">");
            blob(doc, random, static_cast<size_t>(random.between(1000, 16000)));
            doc.put("</blob>");
        }
        doc.indent(1);
        doc.tag("/user");
    }
    // A heavy tag that is neither user nor param.
    doc.indent(1);
    doc.tag(heavyTag(random, "audit", 20 + random.below(30), {}, {}) + "/");
    doc.indent(0);
    doc.tag("/record");
}

void records(Document &doc, Random &random) {
    doc.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    doc.put("<!-- Record dump: generated test data, the same on every run. -->\n");
    doc.put("<dump source=\"people\" format=\"2\">");
    long serial = 0;
    do {
        record(doc, random, ++serial);
        if (serial % 500 == 0) {
            doc.indent(0);
            doc.put("<!-- checkpoint " + std::to_string(serial) + " -->");
        }
    } while (!doc.full());
    doc.put("\n</dump>\n");
}

// ---- attributes: dense short attributes ---------------------------------

// Values of a few bytes.
std::string shortValue(Random &random) {
    switch (random.below(4)) {
    case 0:
    case 1:
        return number(random, 0, 999);
    case 2:
        return random.pick(kCountries);
    default:
        return random.pick(kStatuses);
    }
}

// Names of two bytes, a consonant and a vowel: "na" and "va", which begin
// like the key attributes, among them.
std::vector<std::string> shortNames() {
    std::vector<std::string> names;
    for (const char *c = "bcdfghjklmnpqrstvwxz"; *c != '\0'; ++c)
        for (const char *v = "aeiou"; *v != '\0'; ++v) names.push_back({*c, *v});
    return names;
}

// A tag of `count` short attributes, distinct, and a few look-alikes, with
// the key attributes in the middle, in the order given.
std::string denseTag(Random &random, const char *element, size_t count,
                     const std::vector<const char *> &lookalikes,
                     const std::vector<std::pair<const char *, std::string>> &keys) {
    static const std::vector<std::string> kNames = shortNames();
    std::vector<size_t> order(kNames.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<std::pair<std::string, std::string>> attrs;
    for (size_t i = 0; i < count && i < order.size(); ++i) {
        std::swap(order[i], order[i + random.below(order.size() - i)]);
        attrs.emplace_back(kNames[order[i]], shortValue(random));
    }
    for (const char *key : lookalikes) attrs.emplace_back(key, shortValue(random));
    for (size_t i = attrs.size(); i > 1; --i) std::swap(attrs[i - 1], attrs[random.below(i)]);
    // Middle: somewhere in the third fifth.
    size_t at = 2 * attrs.size() / 5;
    for (const auto &key : keys) {
        at += random.below(attrs.size() / 5 + 1);
        attrs.emplace(attrs.begin() + static_cast<long>(at), key.first, key.second);
        ++at;
    }
    std::string tag = element;
    for (const auto &a : attrs) attribute(tag, random, a.first.c_str(), a.second);
    return tag;
}

void denseParam(Document &doc, Random &random, const char *property, const std::string *value) {
    std::vector<std::pair<const char *, std::string>> keys = {{"name", property}};
    if (value != nullptr) keys.emplace_back("value", *value);
    std::vector<const char *> lookalikes = distinct(random, kNameLookalikes, random.below(3));
    for (const char *v : distinct(random, kValueLookalikes, random.below(3)))
        lookalikes.push_back(v);
    doc.indent(2);
    doc.tag(denseTag(random, "param", 20 + random.below(20), lookalikes, keys) + "/");
}

void denseUser(Document &doc, Random &random) {
    std::vector<std::pair<const char *, std::string>> keys;
    if (random.percent(97)) keys.emplace_back("name", personName(random));
    std::vector<const char *> lookalikes = distinct(random, kNameLookalikes, random.below(4));
    std::string user = denseTag(random, "user", 24 + random.below(24), lookalikes, keys);
    doc.indent(1);
    if (random.percent(10)) {
        doc.tag(user + "/");
        return;
    }
    doc.tag(user);
    std::string value = age(random);
    if (random.percent(97)) denseParam(doc, random, "Age", &value);
    value = country(random);
    if (random.percent(92)) denseParam(doc, random, "Country", &value);
    if (random.percent(40)) {
        value = words(random, 2);
        denseParam(doc, random, random.pick(kExtraParams), &value);
    }
    if (random.percent(5)) {
        doc.indent(2);
        doc.put("<note>");
        doc.put(words(random, random.between(2, 6)));
        doc.put("</note>");
    }
    doc.indent(1);
    doc.tag("/user");
}

void attributes(Document &doc, Random &random) {
    doc.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    doc.put("<!-- Attribute listing: generated test data, the same on every run. -->\n");
    doc.put("<people source=\"listing\" format=\"1\">");
    do {
        denseUser(doc, random);
    } while (!doc.full());
    doc.put("\n</people>\n");
}

int usage() {
    std::fprintf(stderr, "usage: xmlmin_gen directory|records|attributes BYTES [FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) return usage();
    const std::string shape = argv[1];
    char *end = nullptr;
    unsigned long long bytes = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0') return usage();
    if (shape != "directory" && shape != "records" && shape != "attributes") return usage();

    FILE *out = stdout;
    if (argc == 4) {
        out = std::fopen(argv[3], "wb");
        if (out == nullptr) {
            std::perror(argv[3]);
            return 1;
        }
    }
    Document doc(out, static_cast<size_t>(bytes));
    const uint64_t stream = shape == "records"      ? 0x5265636f726473ULL
                            : shape == "attributes" ? 0x417474727300ULL
                                                    : 0x446972ULL;
    Random random(kSeed ^ stream);
    if (shape == "directory")
        directory(doc, random);
    else if (shape == "records")
        records(doc, random);
    else
        attributes(doc, random);
    bool ok = doc.finish();
    if (out != stdout && std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::perror("xmlmin_gen: write");
        return 1;
    }
    return 0;
}
