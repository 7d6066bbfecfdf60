// Comments, declarations and processing instructions inside a tag: markup
// that is never delivered as a tag (a processing instruction is, but its
// rules are its own) and that few documents hold, so its rules are out of
// line and cold, away from the drivers' item loop. Under standard reading a
// CDATA section's content is delivered from here.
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

// A line end under standard reading: a carriage return is a line feed, and
// the line feed right after it is taken with it.
int lineEnd(Input &in, int c) {
    if (c != '\r') return c;
    in.takeIf('\n');
    return '\n';
}

// Standard reading: the content of a CDATA section as text items of at most
// bufSize - 1 characters, as a long text's chunks are. A chunk goes out as
// soon as its last character is known to be content; one that fills with
// white space is delivered too, as every character of a section is content.
class CdataChunks {
  public:
    CdataChunks(XMLmin *record, Chunks chunks)
        : record_(record), buf_(record->buf), limit_(record->bufSize - 1), chunks_(chunks) {}

    // Stores c; true when the chunk it filled went out and the stream is to
    // stop after it.
    bool add(Input &in, int c) {
        // A callback that leaves buf no room for a character has the rest of
        // the section passed over; the document then ends at the next tag.
        if (limit_ < 1) return false;
        buf_[count_++] = static_cast<char>(c);
        return count_ == limit_ && deliver(in);
    }

    // Copies what waits in the stream's buffer up to the next "]" or carriage
    // return, which take their rules one by one, as far as the chunk has
    // room; true as for add.
    bool copyRun(Input &in) {
        const unsigned char *p = in.window();
        ptrdiff_t avail = in.windowEnd() - p;
        if (avail > limit_ - count_) avail = limit_ - count_;
        if (avail <= 0) return false;
        const unsigned char *const end = p + avail;
        char *out = buf_ + count_;
        if (avail >= Block::size) {
            const unsigned char *const last = end - Block::size; // the last whole block
            for (;;) {
                p = copyUntil<Block>(p, last, out, [](const Block &block) {
                    return block.mayHoldAnyOf<Bytes<'\r', ']'>>();
                });
                if (p > last || *p == ']' || *p == '\r') break;
                *out++ = static_cast<char>(*p++); // a lane the question may give besides
            }
        }
        while (p < end && *p != ']' && *p != '\r') *out++ = static_cast<char>(*p++);
        in.advance(p);
        count_ = static_cast<int32_t>(out - buf_);
        return count_ == limit_ && deliver(in);
    }

    // The section is over: the last chunk goes out.
    void finish(Input &in) {
        if (count_ > 0) deliver(in);
    }

    // The input ended inside the section: what the chunk holds is not
    // delivered.
    int32_t unfinished() {
        if (limit_ >= 0) buf_[count_] = '\0';
        record_->kind = 0;
        return -1;
    }

  private:
    bool deliver(Input &in) {
        buf_[count_] = '\0';
        record_->kind = XML_TEXT | XML_CDATA;
        in.release();
        record_->callback(record_);
        in.retake();
        // The callback may have given the record another buffer.
        buf_ = record_->buf;
        limit_ = record_->bufSize - 1;
        count_ = 0;
        return chunks_ == Chunks::UntilStop && record_->stop != 0;
    }

    XMLmin *record_;
    char *buf_;
    int32_t limit_; // the most characters a chunk holds
    int32_t count_ = 0;
    Chunks chunks_;
};

// Standard reading, after "<![CDATA[": the content up to the first "]]>". A
// "]" is held back until the byte after it shows that it does not begin the
// "]]>", so that no chunk ever holds one of those. Returns the tag scan's
// result; a stop asked for during a chunk leaves the section right after it.
int32_t takeCdata(Input &in, TagScan &scan, Chunks chunks) {
    CdataChunks section(scan.record, chunks);
    int32_t brackets = 0; // "]" read but not yet known to be content: at most two
    for (;;) {
        if (brackets == 0 && section.copyRun(in)) return 0;
        const int c = lineEnd(in, in.next());
        if (c == EOF) return section.unfinished();
        if (c == ']') {
            // Of three, the first is content.
            if (brackets < 2) {
                ++brackets;
            } else if (section.add(in, ']')) {
                return 0;
            }
            continue;
        }
        if (c == '>' && brackets == 2) {
            section.finish(in);
            return 0;
        }
        for (; brackets > 0; --brackets)
            if (section.add(in, ']')) return 0;
        if (section.add(in, c)) return 0;
    }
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
template <Rules R>
XMLMIN_RARE int32_t xmlmin::finishDeclaration(Input &in, TagScan &scan,
                                              [[maybe_unused]] Chunks chunks) {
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
        if constexpr (R == Rules::Standard) {
            c = lineEnd(in, c);
        } else if (c == '\r') {
            c = '\n';
        }
        switch (state) {
        case State::CdataOpening:
            if (c == kCdataRest[run]) {
                ++run;
                if (kCdataRest[run] == '\0') {
                    // Standard reading delivers the section's content.
                    if constexpr (R == Rules::Standard) return takeCdata(in, scan, chunks);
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

template int32_t xmlmin::finishDeclaration<Rules::Own>(Input &, TagScan &, Chunks);
template int32_t xmlmin::finishDeclaration<Rules::Standard>(Input &, TagScan &, Chunks);

XMLMIN_RARE InstructionEnd xmlmin::takeInstruction(Input &in, TagScan &scan) {
    for (;;) {
        const int c = lineEnd(in, in.next());
        if (c == EOF) return InstructionEnd::EndOfInput;
        // Its own "?" comes first, so "<?>" does not end it.
        if (c == '>' && scan.count >= 2 && scan.buf[scan.count - 1] == '?')
            return InstructionEnd::Complete;
        if (!scan.store(c)) return InstructionEnd::Overflow;
    }
}
