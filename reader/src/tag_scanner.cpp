// The tag scanner: one tag, from the byte after its "<" to the ">" that closes it.
#include <stdlib.h>

#include "internal.h"

using namespace xmlmin;

namespace {

// Bytes that a rule of the scanner looks at in a tag that is no declaration:
// line breaks (folding), ">" (completion) and quotes (quoted runs). Everything
// else is stored as it comes, so runs of it are copied without consulting the
// ordered rules.
struct ByteClasses {
    bool special[256] = {};
    constexpr ByteClasses() {
        for (const char *c = "\r\n>'\""; *c != '\0'; ++c)
            special[static_cast<unsigned char>(*c)] = true;
    }
};
constexpr ByteClasses kClasses;

#if XMLMIN_SIMD
// Where the bytes of interest stand in a block of sixteen: bit i for byte i.
struct BlockMasks {
    unsigned doubleQuotes, singleQuotes, closers, lineBreaks;
    explicit BlockMasks(const unsigned char *p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        auto maskOf = [&v](char c) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
        };
        doubleQuotes = maskOf('"');
        singleQuotes = maskOf('\'');
        closers = maskOf('>');
        lineBreaks = maskOf('\r') | maskOf('\n');
    }
};

// Bit i of the result is the parity of bits 0 to i of x.
inline unsigned prefixParity(unsigned x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    return x & 0xFFFFu;
}
#endif

struct TagScan {
    explicit TagScan(XMLmin *r) : record(r), buf(r->buf), limit(r->bufSize - 1) {}

    XMLmin *record;
    char *buf;
    int32_t limit;     // the most characters buf holds beside its terminator
    int32_t count = 0; // characters stored so far
    int quote = 0;     // quote character of the open quoted run, or 0

    // Every stored character counts against the capacity; false for one too
    // many, which ends the scan (see overflowed).
    [[nodiscard]] bool store(int c) {
        if (count >= limit) return false;
        buf[count++] = static_cast<char>(c);
        return true;
    }
    // Inside a declaration's subset or CDATA section, characters beyond the
    // capacity are passed over: such a tag is never delivered.
    void keep(int c) {
        if (c == '\n' && lastIsLineFeed()) return;
        if (count < limit) buf[count++] = static_cast<char>(c);
    }
    bool lastIsLineFeed() const { return count > 0 && buf[count - 1] == '\n'; }
    bool startsDeclaration() const { return count > 0 && buf[0] == '!'; }
    bool opensComment() const { return count == 2 && buf[0] == '!' && buf[1] == '-'; }
};

// Copies what waits in the stream's buffer as far as buf has room, opening and
// closing quoted runs on the way, and stops before a byte that needs one of the
// other rules: a line break, or a ">" outside quoted runs. Only tags that are
// not declarations come here, so the comment and subset rules cannot apply.
void copyPlainRun(Input &in, TagScan &scan) {
    const unsigned char *p = in.window();
    ptrdiff_t avail = in.windowEnd() - p;
    ptrdiff_t room = scan.limit - scan.count;
    if (avail > room) avail = room;
    const unsigned char *stop = p + avail;
    char *out = scan.buf + scan.count;
    unsigned quote = static_cast<unsigned>(scan.quote);
    // A special byte takes the quote rules or ends the run; returns false then.
    auto ordinary = [&quote](unsigned c) {
        if (c == '\r' || c == '\n') return false;
        if (quote == 0) {
            if (c == '>') return false;
            quote = c;
        } else if (c == quote) {
            quote = 0;
        }
        return true;
    };
#if XMLMIN_SIMD
    // Sixteen bytes at a time, all copied at once; buf has room for the whole
    // block, and bytes copied past the point where the scan stops are
    // overwritten later. When the block holds quotes of one kind only, the
    // parity of the quotes before each byte tells which bytes lie inside a
    // quoted run, so a whole attribute list passes in one step.
    while (stop - p >= 16) {
        const BlockMasks m(p);
        storeBlock(out, p);
        const bool oneKind = quote == 0 ? (m.doubleQuotes == 0 || m.singleQuotes == 0)
                                        : (quote == '"' ? m.singleQuotes : m.doubleQuotes) == 0;
        if (oneKind) {
            const unsigned quotes = m.doubleQuotes | m.singleQuotes;
            const unsigned parity = prefixParity(quotes);
            const unsigned open = quote != 0 ? ~parity & 0xFFFFu : parity; // after each byte
            const unsigned ends = m.closers & ~open;
            const unsigned taken = ends != 0 ? static_cast<unsigned>(lowestSetBit(ends)) : 16u;
            const unsigned takenMask = taken == 16 ? 0xFFFFu : (1u << taken) - 1u;
            if ((m.lineBreaks & takenMask) == 0) {
                if (taken > 0) {
                    const unsigned kind = m.doubleQuotes != 0   ? '"'
                                          : m.singleQuotes != 0 ? '\''
                                                                : quote;
                    quote = (open >> (taken - 1)) & 1u ? kind : 0;
                }
                p += taken;
                out += taken;
                if (ends != 0) goto done; // the closing ">" waits at p
                continue;
            }
        }
        // Mixed quotes or a line break: the block's bytes that matter, one at
        // a time. Inside a quoted run only its own quote and line breaks do.
        unsigned from = 0; // bytes of the block taken so far
        for (;;) {
            unsigned matters =
                m.lineBreaks | (quote == 0     ? m.doubleQuotes | m.singleQuotes | m.closers
                                : quote == '"' ? m.doubleQuotes
                                               : m.singleQuotes);
            matters &= ~0u << from;
            if (matters == 0) break;
            const auto at = static_cast<unsigned>(lowestSetBit(matters));
            if (!ordinary(p[at])) {
                p += at;
                out += at;
                goto done;
            }
            from = at + 1;
        }
        p += 16;
        out += 16;
    }
#endif
    for (; p < stop; ++p) {
        unsigned c = *p;
        if (kClasses.special[c] && !ordinary(c)) break;
        *out++ = static_cast<char>(c);
    }
#if XMLMIN_SIMD
done:
#endif
    scan.quote = static_cast<int>(quote);
    scan.count = static_cast<int32_t>(out - scan.buf);
    in.advance(p);
}

// A tag name ends at the first of these bytes.
struct NameEnds {
    bool at[256] = {};
    constexpr NameEnds() {
        for (const char *c = "/\t\n\r "; *c != '\0'; ++c) at[static_cast<unsigned char>(*c)] = true;
    }
};
constexpr NameEnds kNameEnds;

// Inlined: it runs for every tag, and most names end within its first block.
XMLMIN_ALWAYS_INLINE void copyName(XMLmin *record, const char *name, int32_t length) {
    // Names longer than tag holds are cut; the tag is delivered all the same.
    if (length > kTagCapacity - 1) length = kTagCapacity - 1;
    int32_t n = 0;
#if XMLMIN_SIMD
    // The name lies at the start of buf, so a block of sixteen fits when buf
    // is at least that large; tag has room for four of them. A name ends at
    // "/", a blank or a line feed (carriage returns are stored as line feeds
    // in a tag), or where the tag does.
    const char *limit = record->buf + record->bufSize;
    while (n < length && limit - (name + n) >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(name + n));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(record->tag + n), v);
        __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
        ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
        if (length - n < 16) mask |= 1u << (length - n);
        if (mask != 0) {
            record->tag[n + static_cast<int32_t>(lowestSetBit(mask))] = '\0';
            return;
        }
        n += 16;
    }
    if (n >= length) {
        record->tag[length] = '\0';
        return;
    }
#endif
    while (n < length && !kNameEnds.at[static_cast<unsigned char>(name[n])]) {
        record->tag[n] = name[n];
        ++n;
    }
    record->tag[n] = '\0';
}

// A character did not fit: the tag can be neither delivered nor skipped
// safely. The stream stands right after that character, as byte-at-a-time
// reading leaves it, both for the caller's overflow function and for a
// descriptor that outlives the process.
XMLMIN_NOINLINE int32_t overflowed(Input &in, TagScan &scan) {
    XMLmin *record = scan.record;
    scan.buf[scan.count] = '\0';
    record->kind = 0;
    in.release();
    if (record->overflow == nullptr) textOverflow();
    record->overflow(record);
    return -1;
}

int32_t unfinished(Input &in, TagScan &scan) {
    scan.buf[scan.count] = '\0';
    scan.record->kind = 0;
    in.release();
    return -1;
}

// The ">" that closes the tag has been read outside any quoted run.
XMLMIN_ALWAYS_INLINE int32_t complete(Input &in, TagScan &scan) {
    XMLmin *record = scan.record;
    const char *buf = scan.buf;
    const int32_t count = scan.count;
    scan.buf[count] = '\0';
    record->kind = 0;
    in.release();
    if (count == 0 || buf[0] == '!') return count; // "<>" or a declaration
    int32_t nameStart = 0;
    int32_t length = count;
    if (buf[0] == '/') {
        record->kind = XML_END;
        nameStart = 1;
        length = count - 1;
    } else {
        record->kind = buf[count - 1] == '/' ? XML_EMPTY : XML_START;
    }
    copyName(record, buf + nameStart, length);
    record->callback(record);
    return length;
}

// Input so far: "<!--". Nothing of a comment is stored, so any length fits.
int32_t skipComment(Input &in, TagScan &scan) {
    scan.buf[scan.count] = '\0';
    int dashes = 0; // dashes of the opening do not count
    for (;;) {
        int c = in.next();
        if (c == EOF) {
            in.release();
            return -1;
        }
        if (c == '-') {
            ++dashes;
        } else if (c == '>' && dashes == 2) {
            in.release();
            return 0;
        } else {
            dashes = 0;
        }
    }
}

// A declaration met a "[" outside quoted runs: either a CDATA section (the text
// began with "![CDATA[") that runs to the first "]]>", or an internal subset
// whose matching "]" must come before the ">" that ends the declaration.
// Quoted runs and comments inside a subset are passed over as wholes.
int32_t finishDeclaration(Input &in, TagScan &scan) {
    static const char kCdataRest[] = "CDATA[";       // what follows "![" in a CDATA opening
    int32_t cdataMatched = scan.count == 1 ? 0 : -1; // -1: this is no CDATA opening
    bool cdata = false;
    int32_t depth = 1;      // open brackets of the subset
    int32_t brackets = 0;   // consecutive "]" in a CDATA section
    int32_t opening = 0;    // characters of "<!--" seen inside the subset
    bool inComment = false; // inside a comment of the subset
    int32_t dashes = 0;     // consecutive "-" inside that comment
    scan.keep('[');
    for (;;) {
        int c = in.next();
        if (c == EOF) return unfinished(in, scan);
        if (c == '\r') c = '\n';
        if (cdataMatched >= 0 && !cdata) {
            if (c == kCdataRest[cdataMatched]) {
                cdata = kCdataRest[++cdataMatched] == '\0';
                scan.keep(c);
                if (cdata) cdataMatched = -1;
                continue;
            }
            cdataMatched = -1;
        }
        if (cdata) {
            if (c == '>' && brackets >= 2) return complete(in, scan);
            brackets = c == ']' ? brackets + 1 : 0;
        } else if (inComment) {
            if (c == '>' && dashes >= 2) inComment = false;
            dashes = c == '-' ? dashes + 1 : 0;
        } else if (scan.quote != 0) {
            if (c == scan.quote) scan.quote = 0;
        } else if (c == '\'' || c == '"') {
            scan.quote = c;
            opening = 0;
        } else if (depth == 0) {
            if (c == '>') return complete(in, scan);
            if (c == '[') depth = 1;
        } else if (c == '[') {
            ++depth;
            opening = 0;
        } else if (c == ']') {
            --depth;
            opening = 0;
        } else if (c == '<') {
            opening = 1;
        } else if (c == '!' && opening == 1) {
            opening = 2;
        } else if (c == '-' && opening >= 2) {
            if (++opening == 4) {
                inComment = true;
                dashes = 0;
                opening = 0;
            }
        } else {
            opening = 0;
        }
        scan.keep(c);
    }
}

} // namespace

[[noreturn]] void xmlmin::textOverflow() {
    fputs("\n XML error: text overflow", stdout);
    fflush(stdout);
    exit(1);
}

XMLMIN_API int32_t XML_getTag(XMLmin *record) {
    // Without a stream, or without room for a character beside the terminator,
    // the input ends before the tag does.
    if (record->file == nullptr || record->bufSize < 2) {
        if (record->bufSize > 0) record->buf[0] = '\0';
        record->kind = 0;
        return -1;
    }
    Input in(record->file);
    TagScan scan(record);
    for (;;) {
        // Declarations and comments are rare; they take the rules one by one.
        if (scan.count > 0 ? scan.buf[0] != '!' : in.peekIsNot('!')) copyPlainRun(in, scan);
        int c = in.next();
        if (c == '\r') c = '\n'; // a carriage return is a line feed everywhere in a tag
        if (c == EOF) return unfinished(in, scan);
        if (scan.quote != 0 && c == scan.quote) {
            if (!scan.store(c)) return overflowed(in, scan);
            scan.quote = 0;
        } else if (scan.quote == 0 && c == '>') {
            return complete(in, scan);
        } else if (scan.quote == 0 && (c == '\'' || c == '"')) {
            if (!scan.store(c)) return overflowed(in, scan);
            scan.quote = c;
        } else if (c == '\n' && scan.lastIsLineFeed()) {
            // blank lines fold into one line feed
        } else if (c == '-' && scan.opensComment()) {
            return skipComment(in, scan);
        } else if (c == '[' && scan.quote == 0 && scan.startsDeclaration()) {
            return finishDeclaration(in, scan);
        } else if (!scan.store(c)) {
            return overflowed(in, scan);
        }
    }
}
