// The tag scan, from the byte after a tag's "<" to the ">" that closes it,
// and the drivers that run it: XML_getTag; XML_get, XML_stream and
// XML_streamBuffer, which inline the tag scan and the text step, keep one
// window of the stream and say how a document ended. The plain runs and the
// name copy are inline headers of their own. The scan is written once for
// both rule sets: a template parameter of what runs out of line, and a
// constant parameter of what is inlined into the item loop (tag_runs.h says
// why).
#include <stdlib.h>

#include "stream_frames.h"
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
// when given, is the name's first block (copyNameFrom). The level counts the
// tag before its callback runs; a name that begins with "?" (a processing
// instruction) opens and closes no element. Sets *element when the tag
// opens or is an element.
XMLMIN_ALWAYS_INLINE int32_t complete(Input &in, TagScan &scan, bool *element,
                                      const Block *first = nullptr) {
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
        // An end tag with nothing open closes nothing.
        if (buf[1] != '?' && record->level > 0) --record->level;
    } else {
        const bool empty = buf[count - 1] == '/';
        record->kind = empty ? XML_EMPTY : XML_START;
        if (buf[0] != '?') {
            if (!empty) ++record->level;
            *element = true;
        }
    }
    if (first == nullptr || !copyNameFrom(*first, record, buf + nameStart, length))
        copyName(record, buf + nameStart, length);
    // length is never negative; saying so lets the item loop drop its test
    // of the result on this path and keep nothing of it across the callback.
    if (length < 0) XMLMIN_UNREACHABLE();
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
    return kOverflow;
}

// Standard reading: a processing instruction, from "<?", by its own rules.
XMLMIN_RARE int32_t scanInstruction(Input &in, TagScan &scan, bool *element) {
    if (!scan.store('?')) return overflowed(in, scan);
    switch (takeInstruction(in, scan)) {
    case InstructionEnd::Complete:
        return complete(in, scan, element);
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
XMLMIN_RARE int32_t scanByRules(TagScan scan, Input::Handover stream, bool *element,
                                Chunks chunks) {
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
        if (R == Rules::Standard && c == '?' && scan.count == 0)
            return scanInstruction(in, scan, element);
        if (scan.inQuote() && c == scan.quote) {
            if (!scan.store(c)) return overflowed(in, scan);
            scan.quote = 0;
        } else if (!scan.inQuote() && c == '>') {
            return complete(in, scan, element);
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
        if (!scan.startsDeclaration() && copyPlainRun(in, scan, R))
            return complete(in, scan, element);
    }
}

// Without a stream, or without room for a character beside the terminator,
// the input ends before the tag does.
bool endsBeforeTag(const XMLmin *record, Source source) {
    return source.ended() || record->bufSize < 2;
}
int32_t noTag(XMLmin *record) {
    if (record->bufSize > 0) record->buf[0] = '\0';
    record->kind = 0;
    return kEndOfInput;
}

// The tag scan from the window of in, for a record that has a stream and
// room for a character beside the terminator, by the rules of rules. Inlined
// into the stream driver too, whose loop then keeps what every tag needs in
// registers from one item to the next. Sets *element when the tag delivered
// opens or is an element; chunks says whether a CDATA section stops between
// its chunks when a callback asks for it.
XMLMIN_ALWAYS_INLINE int32_t tagFrom(XMLmin *record, Input &in, bool *element, Rules rules,
                                     Chunks chunks) {
    TagScan scan(record);
    // Most tags are one plain run in the stream's buffer, and most names end
    // within the block that begins them. Declarations, and under standard
    // reading processing instructions, take the rules one by one.
    // A window too short for that block, near the end of the stream's buffer,
    // takes the rules one by one too, which come to the same tag.
    const unsigned char *p = in.window();
    if (in.windowEnd() - p > Block::size && *p != '!' && (rules == Rules::Own || *p != '?')) {
        const Block first = Block::load(p + (*p == '/' ? 1 : 0));
        if (copyPlainRun(in, scan, rules)) return complete(in, scan, element, &first);
    }
    if (rules == Rules::Own) return scanByRules<Rules::Own>(scan, in.handOver(), element, chunks);
    return scanByRules<Rules::Standard>(scan, in.handOver(), element, chunks);
}

// The tag scan by the rules the record asks for when it starts.
XMLMIN_ALWAYS_INLINE int32_t tagByRules(XMLmin *record, Input &in, bool *element, Chunks chunks) {
    if (rulesOf(record) == Rules::Own) return tagFrom(record, in, element, Rules::Own, chunks);
    return tagFrom(record, in, element, Rules::Standard, chunks);
}

// XML_getTag, which delivers every chunk of a CDATA section.
XMLMIN_ALWAYS_INLINE int32_t getTag(XMLmin *record) {
    const Source source = sourceOf(record);
    if (endsBeforeTag(record, source)) return noTag(record);
    Input in(source);
    bool element = false;
    return tagByRules(record, in, &element, Chunks::All);
}

// How a document ended at a scan that ended it: in a tag (or a comment,
// declaration or CDATA section), or in a text.
int32_t endedInTag(int32_t result) {
    return result == kOverflow ? XML_END_OVERFLOW : XML_END_TRUNCATED;
}
int32_t endedInText(const XMLmin *record, int32_t result, bool element) {
    if (result == kStrayGt) return XML_END_STRAY_GT;
    if (record->level > 0) return XML_END_TRUNCATED;
    return element ? XML_END_INPUT : XML_END_NO_DOCUMENT;
}

// A read error of the stream read wins over how the scans saw the end.
int32_t withReadError(FILE *file, int32_t ending) {
    return file != nullptr && ferror(file) != 0 ? XML_END_READ_ERROR : ending;
}

// The document begins at its first "<", which is taken. Standard reading
// passes over one UTF-8 byte-order mark and white space before it; a byte
// that breaks the mark is taken, like any other byte but "<", and shows that
// no document begins.
bool documentBegins(Source source, bool standard) {
    Input in(source);
    int c = in.next();
    if (standard) {
        if (c == 0xEF) {
            if (in.next() != 0xBB || in.next() != 0xBF) return false;
            c = in.next();
        }
        while (c != EOF && isIn(static_cast<unsigned>(c), kWhite)) c = in.next();
    }
    return c == '<';
}

// What the stream driver reads after a callback: file, or while file is
// null, the document in memory that it streams, if it streams one. Known
// at compile time for each kind of input, so that a stream's scans never
// ask whether they read from memory.
template <bool kMemory> Source sourceAfterCallback(const XMLmin *record, Source own) {
    if (record->file != nullptr) return Source::of(record->file);
    return kMemory ? own : Source::of(static_cast<FILE *>(nullptr));
}

// Whether a callback asked for a stop or for other options than the loop
// reads by: one test for both, which every item takes. Options other than the
// rule set also answer yes; the loop then looks at each on its own.
XMLMIN_ALWAYS_INLINE bool asked(const XMLmin *record, Rules rules) {
    const uint32_t options = rules == Rules::Own ? 0u : XMLMIN_STANDARD;
    return (static_cast<uint32_t>(record->stop) | (record->options ^ options)) != 0;
}

// A tag's callback asked for the other rule set: the text after the tag is
// read as the stream driver reads it (its scan reads the record's rule set),
// and the loop ends before the next tag. Out of line, with the stream handed
// over, so that the item loop keeps its window in registers.
template <bool kMemory>
XMLMIN_RARE int32_t textBeforeOtherRules(XMLmin *record, Source own, Input::Handover stream,
                                         bool element) {
    Input in(stream);
    const TextEnd text =
        textStep(record, in, sourceAfterCallback<kMemory>(record, own), Chunks::UntilStop);
    if (!text.inWindow) {
        if (text.result < 0) return endedInText(record, text.result, element);
        if (record->stop != 0) return XML_END_STOPPED;
    }
    return XML_END_NONE;
}

// A document's items by the rules of rules, from source, until it ends or a
// callback stops it (how it ended), or until a callback has asked for the
// other rule set before the next tag scan (XML_END_NONE). A stop is looked
// for once per scanner call, after the scanner has returned, so the stream
// stands right after the item during which it was asked for; between the
// chunks of a long text as well. Only a scan that ran a callback looks.
template <bool kMemory>
XMLMIN_ALWAYS_INLINE int32_t itemsByRules(XMLmin *record, Source own, Source source, bool &element,
                                          Rules rules) {
    // A stream's loop reads no memory, which the compiler then knows of the
    // window from the start, as it knows it after each callback.
    if (!kMemory) source = Source::of(source.file);
    // A document in memory, which the loop reads on from after each
    // callback, has always a window: its end is the end of input.
    if (kMemory && own.ended()) XMLMIN_UNREACHABLE();
    if (endsBeforeTag(record, source)) return endedInTag(noTag(record));
    Input in(source);
    for (;;) {
        const int32_t tag = tagFrom(record, in, &element, rules, Chunks::UntilStop);
        if (tag < 0) return endedInTag(tag);
        if (asked(record, rules)) {
            if (record->stop != 0) return XML_END_STOPPED;
            if (rulesOf(record) != rules)
                return textBeforeOtherRules<kMemory>(record, own, in.handOver(), element);
        }
        source = sourceAfterCallback<kMemory>(record, own);
        const TextEnd text = textStep(record, in, source, Chunks::UntilStop);
        // Most texts between tags are indentation whose "<" already waited
        // in the stream's buffer; no callback ran since the window was taken,
        // and the next tag is taken from it.
        if (!text.inWindow) {
            if (text.result < 0) return endedInText(record, text.result, element);
            if (asked(record, rules)) {
                if (record->stop != 0) return XML_END_STOPPED;
                if (rulesOf(record) != rules) return XML_END_NONE;
            }
            source = sourceAfterCallback<kMemory>(record, own);
            if (endsBeforeTag(record, source)) return endedInTag(noTag(record));
            in.reset(source);
        }
    }
}

// Each rule set's item loop for each kind of input, with a window of its own
// that stays in registers.
template <bool kMemory>
XMLMIN_NOINLINE int32_t itemsOwn(XMLmin *record, Source own, Source source, bool &element) {
    return itemsByRules<kMemory>(record, own, source, element, Rules::Own);
}
template <bool kMemory>
XMLMIN_NOINLINE int32_t itemsStandard(XMLmin *record, Source own, Source source, bool &element) {
    return itemsByRules<kMemory>(record, own, source, element, Rules::Standard);
}

// One document, from its start, until it ends or a callback stops it;
// returns how it ended. Each rule set's loop runs while the scans ask for it.
template <bool kMemory> int32_t streamDocument(XMLmin *record, Source own) {
    if (!documentBegins(own, rulesOf(record) == Rules::Standard)) return XML_END_NO_DOCUMENT;
    bool element = false; // a start or empty-element tag was delivered
    Source source = own;
    for (;;) {
        const int32_t ending = rulesOf(record) == Rules::Own
                                   ? itemsOwn<kMemory>(record, own, source, element)
                                   : itemsStandard<kMemory>(record, own, source, element);
        if (ending != XML_END_NONE) return ending;
        source = sourceAfterCallback<kMemory>(record, own);
    }
}

// XML_get: a tag and the text after it, from one window; neither stops
// between chunks. XML_get cannot know whether its caller's document held an
// element, so the end of input outside markup at level 0 is a whole document.
int32_t get(XMLmin *record) {
    FILE *file = record->file; // the stream read, whose read error wins
    const Source source = sourceOf(record);
    record->ending = XML_END_NONE; // the step's callbacks read a document that goes on
    int32_t ending = XML_END_TRUNCATED;
    if (endsBeforeTag(record, source)) {
        noTag(record);
    } else {
        Input in(source);
        bool element = true;
        const int32_t tag = tagByRules(record, in, &element, Chunks::All);
        if (tag < 0) {
            ending = endedInTag(tag);
        } else {
            const TextEnd text = textStep(record, in, sourceOf(record), Chunks::All);
            if (text.result >= 0) {
                record->ending = XML_END_NONE; // a nested document's ending is over too
                return 1;
            }
            ending = endedInText(record, text.result, element);
        }
    }
    record->ending = withReadError(file, ending);
    return 0;
}

// Streams the document from source, whose frame on the record is done and
// whose window, for memory, holds the document: file lent (null for memory)
// and depth one higher, level counted from 0 and put back afterwards, ending
// NONE while the document is read. Memory has no read errors.
template <bool kMemory> void streamFrom(XMLmin *record, Source source) {
    const int32_t level = record->level;
    XML_push(record, record->file);
    record->file = kMemory ? nullptr : source.file;
    record->level = 0;
    record->ending = XML_END_NONE;
    const int32_t ending = streamDocument<kMemory>(record, source);
    // A stop stays set, so that the streams around a nested one end too.
    record->file = static_cast<FILE *>(XML_pop(record));
    record->ending = kMemory ? ending : withReadError(source.file, ending);
    record->level = level;
}

} // namespace

XMLMIN_API int32_t XML_getTag(XMLmin *record) {
    const int32_t result = getTag(record);
    return result < 0 ? -1 : result;
}

XMLMIN_API int32_t XML_get(XMLmin *record) { return get(record); }

XMLMIN_API void XML_stream(XMLmin *record, FILE *file) {
    record->stop = 0;
    // A full stack could not save the current stream, so nothing is read.
    if (file == nullptr || record->depth >= record->stackSize) return;

    // One lock for the whole document lets every read go unlocked.
    lockStream(file);
#if XMLMIN_LIST_EVERY_STREAM
    const StreamFrame *frame = enterStream(record, file, nullptr, XMLMIN_FRAME_ADDRESS());
#endif
    streamFrom<false>(record, Source::of(file));
#if XMLMIN_LIST_EVERY_STREAM
    leaveStream(frame);
#endif
    unlockStream(file);
}

XMLMIN_API size_t XML_streamBuffer(XMLmin *record, const char *data, size_t size) {
    record->stop = 0;
    // A full stack, or a thread with as many streams from memory running as
    // it lists, reads nothing.
    if (record->depth >= record->stackSize) return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    MemoryWindow memory(bytes, size); // null data holds no bytes
    const StreamFrame *frame = enterStream(record, nullptr, &memory, XMLMIN_FRAME_ADDRESS());
    if (frame == nullptr) return 0;
    streamFrom<true>(record, Source::of(&memory));
    leaveStream(frame);
    return static_cast<size_t>(memory.position() - bytes);
}
