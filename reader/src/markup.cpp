// Comments and declarations inside a tag: markup that is never delivered and
// that few documents hold, so its rules are out of line and cold, away from
// the drivers' item loop.
#include "byte_classes.h"
#include "tag_scan.h"

using namespace xmlmin;

namespace {

// The ">" that ends a declaration: such a tag is not delivered.
int32_t declared(TagScan &scan) {
    scan.buf[scan.count] = '\0';
    scan.record->kind = 0;
    return scan.count;
}

// The first ">" from p on, or end.
const unsigned char *findCloser(const unsigned char *p, const unsigned char *end) {
    for (; end - p >= Block::size; p += Block::size) {
        const Mask closers = Block::load(p).eq('>');
        if (closers.any()) return p + closers.first();
    }
    while (p < end && *p != '>') ++p;
    return p;
}

// The dashes right before q, where those before p number dashes, counted up
// to three: only a run of exactly two closes a comment.
unsigned dashesBefore(const unsigned char *p, const unsigned char *q, unsigned dashes) {
    unsigned run = 0;
    while (q > p && run < 3 && q[-1] == '-') {
        --q;
        ++run;
    }
    if (q == p && run < 3) run += dashes;
    return run < 3 ? run : 3;
}

// Input so far: "<!--". Nothing of a comment is stored, so any length fits.
// It ends at the first ">" after exactly two dashes, the opening's not
// counting. The search goes from ">" to ">" through what waits in the
// stream's buffer, and one byte at a time where it runs dry.
} // namespace

XMLMIN_RARE int32_t xmlmin::skipComment(Input &in, TagScan &scan) {
    scan.buf[scan.count] = '\0';
    unsigned dashes = 0; // right before the next byte
    for (;;) {
        const unsigned char *p = in.window();
        const unsigned char *end = in.windowEnd();
        const unsigned char *closer = findCloser(p, end);
        dashes = dashesBefore(p, closer, dashes);
        if (closer < end) {
            in.advance(closer + 1);
            if (dashes == 2) return 0;
            dashes = 0;
            continue;
        }
        in.advance(end);
        const int c = in.next();
        if (c == EOF) return kEndOfInput;
        if (c == '>' && dashes == 2) return 0;
        dashes = c == '-' ? (dashes < 3 ? dashes + 1 : 3) : 0;
    }
}

// A declaration met a "[" outside quoted runs: either a CDATA section (the text
// began with "![CDATA[") that runs to the first "]]>", or an internal subset
// whose matching "]" must come before the ">" that ends the declaration.
// Quoted runs and comments inside a subset are passed over as wholes.
XMLMIN_RARE int32_t xmlmin::finishDeclaration(Input &in, TagScan &scan) {
    enum class State {
        CdataOpening, // "![" so far, which "CDATA[" may continue
        Cdata,        // inside a CDATA section
        Subset,       // inside the subset, outside its quoted runs and comments
        Comment,      // inside a comment of the subset
        Quoted,       // inside a quoted run, in the subset or after it
        AfterSubset,  // the subset has closed; a ">" ends the declaration
    };
    static const char kCdataRest[] = "CDATA["; // what follows "![" in a CDATA opening
    State state = scan.count == 1 ? State::CdataOpening : State::Subset;
    int32_t depth = 1; // open brackets of the subset
    // CdataOpening: characters of kCdataRest matched; Cdata: consecutive "]";
    // Subset: characters of "<!--" seen; Comment: consecutive "-".
    int32_t run = 0;
    scan.keep('[');
    for (;;) {
        int c = in.next();
        if (c == EOF) return unfinished(scan);
        if (c == '\r') c = '\n';
        switch (state) {
        case State::CdataOpening:
            if (c == kCdataRest[run]) {
                ++run;
                if (kCdataRest[run] == '\0') {
                    state = State::Cdata;
                    run = 0;
                }
                break;
            }
            // Not a CDATA opening after all: a subset, this character its first.
            state = State::Subset;
            run = 0;
            [[fallthrough]];
        case State::Subset:
            if (isIn(static_cast<unsigned>(c), kQuote)) {
                scan.quote = c;
                state = State::Quoted;
                run = 0;
            } else if (c == '[') {
                ++depth;
                run = 0;
            } else if (c == ']') {
                run = 0;
                if (--depth == 0) state = State::AfterSubset;
            } else if (c == '<') {
                run = 1;
            } else if (c == '!' && run == 1) {
                run = 2;
            } else if (c == '-' && run >= 2) {
                if (++run == 4) {
                    state = State::Comment;
                    run = 0;
                }
            } else {
                run = 0;
            }
            break;
        case State::Cdata:
            if (c == '>' && run >= 2) return declared(scan);
            run = c == ']' ? run + 1 : 0;
            break;
        case State::Comment:
            if (c == '>' && run >= 2) {
                state = State::Subset;
                run = 0;
            } else {
                run = c == '-' ? run + 1 : 0;
            }
            break;
        case State::Quoted:
            if (c == scan.quote) {
                scan.quote = 0;
                state = depth > 0 ? State::Subset : State::AfterSubset;
            }
            break;
        case State::AfterSubset:
            if (c == '>') return declared(scan);
            if (isIn(static_cast<unsigned>(c), kQuote)) {
                scan.quote = c;
                state = State::Quoted;
            } else if (c == '[') {
                depth = 1;
                state = State::Subset;
            }
            break;
        }
        scan.keep(c);
    }
}
