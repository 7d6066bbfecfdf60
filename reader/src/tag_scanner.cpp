// The tag scan, from the byte after a tag's "<" to the ">" that closes it,
// and the drivers that run it: XML_getTag; XML_get and XML_stream, which
// inline the tag scan and the text step and keep one window of the stream.
// The plain runs and the name copy are inline headers of their own. The scan
// is written once for both rule sets: a template parameter of what runs out
// of line, and a constant parameter of what is inlined into the item loop
// (tag_runs.h says why).
#include <stdlib.h>

#include "tag_name.h"
#include "tag_runs.h"
#include "tag_scan.h"
#include "text_scanner.h"

using namespace xmlmin;

namespace {

// Copies what waits in the stream's buffer as far as buf has room, opening and
// closing quoted runs on the way, and stops before a byte that needs one of the
// other rules: a line break (or under standard reading a carriage return, and
// a tab or line feed in a quoted run), or a ">" outside quoted runs. Only tags
// that are not declarations come here, so the comment and subset rules cannot
// apply. Returns true when it stopped at such a ">", which it takes: the tag
// is then complete.
XMLMIN_ALWAYS_INLINE bool copyPlainRun(Input &in, TagScan &scan, Rules rules) {
    const unsigned char *p = in.window();
    ptrdiff_t avail = in.windowEnd() - p;
    if (avail > scan.limit - scan.count) avail = scan.limit - scan.count;
    const unsigned char *end = p + avail;
    const Run run = copyRun(p, end, scan.buf + scan.count, scan.quote, rules);
    const unsigned char *stop = run.stop;
    scan.quote = run.quote;
    scan.count += static_cast<int32_t>(stop - p);
    const bool closes = stop < end && *stop == '>'; // a line break is the only other stop
    in.advance(closes ? stop + 1 : stop);
    return closes;
}

// The ">" that closes the tag has been read outside any quoted run. first,
// when given, is the name's first block (copyNameFrom).
XMLMIN_ALWAYS_INLINE int32_t complete(Input &in, TagScan &scan, const Block *first = nullptr) {
    XMLmin *record = scan.record;
    const char *buf = scan.buf;
    const int32_t count = scan.count;
    scan.buf[count] = '\0';
    // "<>" or a declaration; a tag that comes with its first block is neither
    // of the latter.
    if (count == 0 || (first == nullptr && buf[0] == '!')) {
        record->kind = 0;
        return count;
    }
    int32_t nameStart = 0;
    int32_t length = count;
    if (buf[0] == '/') {
        record->kind = XML_END;
        nameStart = 1;
        length = count - 1;
    } else {
        record->kind = buf[count - 1] == '/' ? XML_EMPTY : XML_START;
    }
    if (first == nullptr || !copyNameFrom(*first, record, buf + nameStart, length))
        copyName(record, buf + nameStart, length);
    in.release();
    record->callback(record);
    return length;
}

[[noreturn]] void textOverflow() {
    fputs("\n XML error: text overflow", stdout);
    fflush(stdout);
    exit(1);
}

// A character did not fit: the tag can be neither delivered nor skipped
// safely. The stream stands right after that character, as byte-at-a-time
// reading leaves it, both for the caller's overflow function and for a
// descriptor that outlives the process.
XMLMIN_RARE int32_t overflowed(Input &in, TagScan &scan) {
    XMLmin *record = scan.record;
    scan.buf[scan.count] = '\0';
    record->kind = 0;
    in.release();
    if (record->overflow == nullptr) textOverflow();
    record->overflow(record);
    return -1;
}

// Standard reading: a processing instruction, from "<?", by its own rules.
XMLMIN_RARE int32_t scanInstruction(Input &in, TagScan &scan) {
    if (!scan.store('?')) return overflowed(in, scan);
    switch (takeInstruction(in, scan)) {
    case InstructionEnd::Complete:
        return complete(in, scan);
    case InstructionEnd::EndOfInput:
        return unfinished(scan);
    case InstructionEnd::Overflow:
        break;
    }
    return overflowed(in, scan);
}

// The rules one byte at a time, between plain runs, from where the first run
// stopped: for tags that a line break, the end of the stream's buffer or a
// declaration interrupts. Out of line, with a window of its own on the stream
// handed over, so that the tags that are one plain run keep theirs in registers.
template <Rules R>
XMLMIN_RARE int32_t scanByRules(TagScan scan, Input::Handover stream, Chunks chunks) {
    Input in(stream);
    for (;;) {
        int c = in.next();
        // A carriage return is a line feed everywhere in a tag; standard
        // reading takes the line feed after it with it.
        if (c == '\r') {
            c = '\n';
            if constexpr (R == Rules::Standard) in.takeIf('\n');
        }
        if (c == EOF) return unfinished(scan);
        if (R == Rules::Standard && c == '?' && scan.count == 0) return scanInstruction(in, scan);
        if (scan.inQuote() && c == scan.quote) {
            if (!scan.store(c)) return overflowed(in, scan);
            scan.quote = 0;
        } else if (!scan.inQuote() && c == '>') {
            return complete(in, scan);
        } else if (!scan.inQuote() && isIn(static_cast<unsigned>(c), kQuote)) {
            if (!scan.store(c)) return overflowed(in, scan);
            scan.quote = c;
        } else if (R == Rules::Own && c == '\n' && scan.lastIsLineFeed()) {
            // blank lines fold into one line feed
        } else if (c == '-' && scan.opensComment()) {
            return skipComment(in, scan);
        } else if (c == '[' && !scan.inQuote() && scan.startsDeclaration()) {
            return finishDeclaration<R>(in, scan, chunks);
        } else {
            // Standard reading stores a quoted run's tabs and line feeds as
            // spaces, as XML normalises attribute values.
            if (R == Rules::Standard && scan.inQuote() && (c == '\t' || c == '\n')) c = ' ';
            if (!scan.store(c)) return overflowed(in, scan);
        }
        // Declarations and comments are rare; they take the rules one by one.
        if (!scan.startsDeclaration() && copyPlainRun(in, scan, R)) return complete(in, scan);
    }
}

// Without a stream, or without room for a character beside the terminator,
// the input ends before the tag does.
bool endsBeforeTag(const XMLmin *record) { return record->file == nullptr || record->bufSize < 2; }
int32_t noTag(XMLmin *record) {
    if (record->bufSize > 0) record->buf[0] = '\0';
    record->kind = 0;
    return -1;
}

// The tag scan from the window of in, for a record that has a stream and
// room for a character beside the terminator, by the rules of R. Inlined into
// the stream driver too, whose loop then keeps what every tag needs in
// registers from one item to the next. chunks says whether a CDATA section
// stops between its chunks when a callback asks for it.
XMLMIN_ALWAYS_INLINE int32_t tagFrom(XMLmin *record, Input &in, Rules rules, Chunks chunks) {
    TagScan scan(record);
    // Most tags are one plain run in the stream's buffer, and most names end
    // within the block that begins them. Declarations, and under standard
    // reading processing instructions, take the rules one by one.
    if (in.peekIsNot('!') && (rules == Rules::Own || *in.window() != '?')) {
        const unsigned char *p = in.window();
        if (in.windowEnd() - p > Block::size) {
            const Block first = Block::load(p + (*p == '/' ? 1 : 0));
            if (copyPlainRun(in, scan, rules)) return complete(in, scan, &first);
        } else if (copyPlainRun(in, scan, rules)) {
            return complete(in, scan);
        }
    }
    if (rules == Rules::Own) return scanByRules<Rules::Own>(scan, in.handOver(), chunks);
    return scanByRules<Rules::Standard>(scan, in.handOver(), chunks);
}

// The tag scan by the rules the record asks for when it starts.
XMLMIN_ALWAYS_INLINE int32_t tagByRules(XMLmin *record, Input &in, Chunks chunks) {
    if (rulesOf(record) == Rules::Own) return tagFrom(record, in, Rules::Own, chunks);
    return tagFrom(record, in, Rules::Standard, chunks);
}

// XML_getTag, which delivers every chunk of a CDATA section.
XMLMIN_ALWAYS_INLINE int32_t getTag(XMLmin *record) {
    if (endsBeforeTag(record)) return noTag(record);
    Input in(record->file);
    return tagByRules(record, in, Chunks::All);
}

// One document's items by the rules of rules, until it ends or a callback
// stops it (true), or until a callback has asked for the other rule set
// before the next tag scan (false). A stop is looked for once per scanner
// call, after the scanner has returned, so the stream stands right after the
// item during which it was asked for; between the chunks of a long text as
// well.
XMLMIN_ALWAYS_INLINE bool streamByRules(XMLmin *record, Rules rules) {
    if (endsBeforeTag(record)) {
        noTag(record);
        return true;
    }
    Input in(record->file);
    for (;;) {
        if (tagFrom(record, in, rules, Chunks::UntilStop) < 0 || record->stop != 0) return true;
        const TextEnd text = textStep(record, in, Chunks::UntilStop);
        // Most texts between tags are indentation whose "<" already waited
        // in the stream's buffer; no callback ran since the window was taken,
        // and the next tag is taken from it.
        if (!text.inWindow) {
            if (text.result < 0 || record->stop != 0) return true;
            if (endsBeforeTag(record)) {
                noTag(record);
                return true;
            }
            in.reset(record->file);
        }
        if (rulesOf(record) != rules) return false;
    }
}

// Each rule set's item loop, with a window of its own that stays in
// registers.
XMLMIN_NOINLINE bool streamOwn(XMLmin *record) { return streamByRules(record, Rules::Own); }
XMLMIN_NOINLINE bool streamStandard(XMLmin *record) {
    return streamByRules(record, Rules::Standard);
}

// One document's items, each rule set's loop running while the scans ask
// for it.
void streamItems(XMLmin *record) {
    while (rulesOf(record) == Rules::Own ? !streamOwn(record) : !streamStandard(record)) {
    }
}

// XML_get: a tag and the text after it, from one window. Neither the tag
// scan nor the text step stops between chunks.
int32_t get(XMLmin *record) {
    if (endsBeforeTag(record)) {
        noTag(record);
        return 0;
    }
    Input in(record->file);
    if (tagByRules(record, in, Chunks::All) < 0) return 0;
    return textStep(record, in, Chunks::All).result >= 0 ? 1 : 0;
}

} // namespace

XMLMIN_API int32_t XML_getTag(XMLmin *record) { return getTag(record); }

XMLMIN_API int32_t XML_get(XMLmin *record) { return get(record); }

XMLMIN_API void XML_stream(XMLmin *record, FILE *file) {
    record->stop = 0;
    // A full stack could not save the current stream, so nothing is read.
    if (file == nullptr || record->depth >= record->stackSize) return;

    // One lock for the whole document lets every read go unlocked.
    lockStream(file);
    if (readUnlocked(file) == '<') {
        XML_push(record, record->file);
        record->file = file;
        streamItems(record);
        // A stop stays set, so that the streams around a nested one end too.
        record->file = static_cast<FILE *>(XML_pop(record));
    }
    unlockStream(file);
}
