// Shared by the fuzz targets and their replay: memory streams that fail on
// demand, a trap for the reader's overflow exit, an overflow function and an
// early stop for the runs that ask for them, and the checks that every
// delivered item must pass. Any broken rule ends the run with abort(), which
// both the fuzzer and the replay report with the offending input.
#ifndef XMLMIN_FUZZ_HARNESS_H
#define XMLMIN_FUZZ_HARNESS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "model.h"
#include "xmlmin.h"

namespace fuzz {

[[noreturn]] void fail(const char *what);
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) ::fuzz::fail(#cond);                                                          \
    } while (0)

// The capacities worth covering: the smallest ones, where every rule meets
// the buffer's end, the program's own, and the largest a record accepts.
constexpr int32_t kTextCapacities[] = {2, 3, 4, 16, 64, 8192, 32768};

// Reads the input's leading control bytes; missing ones read as 0.
struct Header {
    const uint8_t *data;
    size_t size;
    uint8_t take() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    uint16_t take16() { // low byte first
        const unsigned low = take();
        return static_cast<uint16_t>(low | static_cast<unsigned>(take()) << 8);
    }
};

// A read-only stream over memory. Each read hands out at most `chunk` bytes,
// so the reader meets the end of the stream's buffer at varied places, and
// every read at or after `failAt` fails, as a failing disk or pipe would.
struct MemStream {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    size_t failAt = SIZE_MAX;
    size_t chunk = SIZE_MAX;
    size_t reads = 0; // calls of the read function
    bool failed = false;
};
FILE *openStream(MemStream *m);

// What the checks of one run know about the document.
struct Context {
    bool hasNul = false; // the document holds a NUL byte, which hides lengths
    std::string lastTag; // name of the most recent tag delivered
    bool tagSeen = false;
    bool standard = false; // the record reads with XMLMIN_STANDARD
    // A nested stream has returned, so the outer document's items may see
    // its ending.
    bool nestedEnded = false;
    std::vector<Item> items;
};

// Checks what the callback may rely on for the current item, and exercises every
// attribute function on names taken from it. Appends the item to ctx.items,
// with nesting the level of the stream that delivered it.
void checkItem(XMLmin *record, Context &ctx, int32_t nesting);

// Decodes a copy of the NUL-terminated text in an exactly sized heap buffer,
// so that AddressSanitizer catches any access past its terminator, and
// compares the result with a plain model of the references: never longer than
// the text, terminated at the length returned, and the model's bytes.
void checkDecode(const char *text, size_t length);

// Compares two item logs; aborts with the first difference.
void expectSameItems(const std::vector<Item> &a, const std::vector<Item> &b);

// One run of a document through a fresh record, set up as every driver target
// needs it. A target derives its run, fills in the fields and says how the
// document is driven and what else it checks before and after.
struct Run {
    virtual ~Run() = default;

    // Creates the record (callback onItem, user pointer this run, the
    // overflow function when hook is set, the options standard asks for) and
    // the stream over the document,
    // runs drive() with the overflow exit trapped, checks what every run must
    // show afterwards, reads what the reader left unread into rest and
    // releases both.
    void execute();

    const uint8_t *doc = nullptr;
    size_t size = 0;
    size_t failAt = SIZE_MAX; // offset from which every read fails
    size_t chunk = SIZE_MAX;  // largest read
    int32_t capacity = 0;
    int32_t stackSize = 4;
    bool standard = false; // the record reads with XMLMIN_STANDARD
    Context ctx;
    MemStream mem;
    XMLmin *record = nullptr;
    FILE *file = nullptr; // the stream over the document
    int status = -1;      // exit status when the reader ended the process, else -1
    // With hook set a tag that does not fit ends only its driver: the
    // overflow function counts the calls and checks the record.
    bool hook = false;
    int32_t overflows = 0;
    // After the item that makes ctx.items this long the item function calls
    // XML_stop, and after every later one too; 0: never.
    size_t stopAfter = 0;
    // The bytes of the document's stream after the reader is done with it;
    // read only when no read fails.
    std::string rest;

  protected:
    // Before drive(), once the record and the stream exist.
    virtual void prepare() {}
    // Streams the document; the overflow exit jumps straight out of it, so
    // it and everything it calls keep only trivial locals.
    virtual void drive() = 0;
    // After the overflow exit: streams the reader had locked are unlocked here.
    virtual void afterExit() {}
    // After drive() returned.
    virtual void afterReturn() {}
    virtual int32_t onItem(XMLmin *record) = 0;
    // Inside the overflow function, after the common checks.
    virtual void onOverflow(XMLmin * /*record*/) {}

  private:
    static int32_t deliver(XMLmin *record);
    static int32_t overflowed(XMLmin *record);
};

} // namespace fuzz

#endif
