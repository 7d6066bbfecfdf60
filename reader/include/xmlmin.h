/*
 * xmlmin: a minimal, callback-driven XML stream reader.
 *
 * The reader pulls bytes from an open stream, cuts them into items (tags and
 * texts), copies each item into the record's fixed text buffer and calls the
 * record's callback while that item is current. It builds no tree, leaves
 * entity and character references as they stand (XML_decode decodes a text on
 * request) and validates nothing. All memory is taken by new_XMLmin;
 * parsing, attribute access, conversion and decoding allocate nothing.
 */
#ifndef XMLMIN_H
#define XMLMIN_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A Windows program that uses the library as a DLL defines XMLMIN_DLL (the
 * CMake package does so for users of the shared library): data in a DLL,
 * Wrd_delimiters, is reached only through an import that the compiler makes,
 * and a function imported so has the same address as in the DLL, so that
 * record->callback == XML_processTag holds there too. */
#if defined(_WIN32) && defined(XMLMIN_DLL)
#define XMLMIN_IMPORT __declspec(dllimport)
#else
#define XMLMIN_IMPORT
#endif

/* Item kinds, the values of XMLmin.kind. Bit 0 set: the item opens an element;
 * bit 1 set: it closes one. An empty-element tag does both, a text neither.
 * 0 means no item (a fresh record, a declaration, "<>", an unfinished tag). */
enum { XML_START = 1, XML_END = 2, XML_EMPTY = 3, XML_TEXT = 4 };

typedef struct XMLmin XMLmin;

/* The item callback. Called once per start, end and empty-element tag and once
 * per text that holds a character other than tab, line feed, carriage return
 * and space, as the scanner's last act. Its result is ignored. What it reads
 * from the record is valid only until it returns.
 * It must not throw (nor longjmp out): the reader is C, and nothing restores
 * the record when an exception passes through it, so file keeps the lent
 * stream (which nul_XMLmin would then close), depth stays one higher and the
 * stream stays locked. The same holds for record->overflow. Debug builds
 * (NDEBUG not defined) end the process with a message when they meet a record
 * left so. From C++, use xmlmin.hpp, which carries exceptions out safely. */
typedef int32_t (*XML_Callback)(XMLmin *record);

/* The reader record. Callers read and set the fields directly. */
struct XMLmin {
    FILE *file;            /* current input; owned by the record: nul_XMLmin closes it.
                              XML_stream swaps in its stream and puts this back. */
    char *buf;             /* text of the current item, NUL-terminated; overwritten by
                              every scanner call */
    int32_t bufSize;       /* capacity of buf in bytes, terminator included (2..32768) */
    int32_t kind;          /* kind of the current item: 0 or XML_START..XML_TEXT */
    XML_Callback callback; /* item callback; XML_processTag at creation */
    int32_t depth;         /* number of entries on the nesting stack */
    void **stack;          /* nesting stack, bottom at index 0; XML_stream saves file here */
    char tag[64];          /* name of the most recent start, end or empty-element tag,
                              at most 63 characters and a NUL; texts leave it unchanged */
    int32_t stackSize;     /* capacity of stack, in entries */
    void *user;            /* the caller's own pointer, null at creation; the reader
                              never reads or changes it */
    XML_Callback overflow; /* called when a tag does not fit buf, which ends that
                              tag scan (see XML_getTag); null at creation: such a
                              tag then ends the process. Must not throw. */
    int32_t stop;          /* nonzero: XML_stream returns after the current item and
                              leaves it set, so enclosing streams end too; 0 at
                              creation, set to 0 by XML_stream when it starts */
    uint32_t options;      /* XMLMIN_STANDARD for standard XML reading, 0 (at
                              creation) for the reader's own rules; read at every
                              scan, so a callback may change it */
    int32_t ending;        /* how the last document read through the record ended,
                              one of XML_END_*: XML_END_NONE while one is read */
    int32_t level;         /* elements open in the document being read; a start tag's
                              callback already counts its element */
};

/* record->options: read standard XML. Line ends become line feeds and no other
 * line feed is dropped; tabs and line feeds in quoted values become spaces;
 * attributes are separated by any white space and names are sought outside
 * quoted values only; CDATA sections arrive as text items of kind
 * XML_TEXT | XML_CDATA; a byte-order mark and white space before the first "<"
 * are passed over; a ">" in a text is an ordinary character. */
#define XMLMIN_STANDARD 1u

/* A kind bit beside XML_TEXT: the text item comes from a CDATA section and
 * holds no references to decode. */
enum { XML_CDATA = 8 };

/* Values of record->ending: how a document ended.
 * XML_END_INPUT        at the end of input after a whole document
 * XML_END_TRUNCATED    at the end of input inside markup or with elements open
 * XML_END_STRAY_GT     at a ">" in a text (the reader's own rules only)
 * XML_END_NO_DOCUMENT  at the end of input before any element
 * XML_END_READ_ERROR   at a read error of the stream
 * XML_END_OVERFLOW     at a tag that did not fit buf, with overflow set
 * XML_END_STOPPED      at a stop */
enum {
    XML_END_NONE,
    XML_END_INPUT,
    XML_END_TRUNCATED,
    XML_END_STRAY_GT,
    XML_END_NO_DOCUMENT,
    XML_END_READ_ERROR,
    XML_END_OVERFLOW,
    XML_END_STOPPED
};

/* The version of this header; XML_version gives that of the library linked. */
#define XMLMIN_VERSION_MAJOR 0
#define XMLMIN_VERSION_MINOR 3
#define XMLMIN_VERSION_PATCH 0

/* ---- Record and drivers ---- */

/* Creates a record with a text buffer of bufSize bytes (2 to 32768) and a
 * nesting stack of stackSize entries (1 or more). Returns a null pointer, and
 * keeps nothing, for a capacity out of range or when memory runs out. */
XMLMIN_IMPORT XMLmin *new_XMLmin(int32_t bufSize, int32_t stackSize);

/* Closes record->file if it is not null, releases the stack, the buffer and
 * the record. A null record is ignored. Returns 0. */
XMLMIN_IMPORT int32_t nul_XMLmin(XMLmin *record);

/* The default item callback: does nothing and returns 0. */
XMLMIN_IMPORT int32_t XML_processTag(XMLmin *record);

/* Pushes an opaque entry onto the nesting stack. On a full stack nothing is
 * stored and depth stays as it was. */
XMLMIN_IMPORT void XML_push(XMLmin *record, void *entry);

/* Pops the top entry of the nesting stack. On an empty stack returns a null
 * pointer and depth stays 0. */
XMLMIN_IMPORT void *XML_pop(XMLmin *record);

/* Compares the current tag name with pattern, in which "?" matches any one
 * character (but not the end of the name). Returns kind on a match, else 0. */
XMLMIN_IMPORT int32_t XML_isTag(XMLmin *record, const char *pattern);

/* Streams one whole document from file, which must begin with "<" (under
 * standard reading, after one byte-order mark and white space), delivering
 * every item to the callback. Returns at the end of input, at a read error, at
 * a ">" in text, or after an item during which stop became nonzero, with
 * ending saying which. The stream is borrowed: file, depth and level are as
 * before when it returns (the items see level counted from 0), and the
 * caller closes the stream. A null stream, or a record whose stack is full,
 * returns at once without reading and changes neither ending nor level. A
 * callback may stream a further document through the same record. */
XMLMIN_IMPORT void XML_stream(XMLmin *record, FILE *file);

/* Streams the document held in the size bytes at data exactly as XML_stream
 * streams a stream holding those bytes, and returns the number of bytes
 * consumed: where such a stream stands when XML_stream returns. data needs
 * no terminator, is never written and never read past size; it may be null
 * only when size is 0 (XML_END_NO_DOCUMENT). During the call file is null,
 * and a callback's XML_get, XML_getTag and XML_getText read on from the
 * buffer. A record whose stack is full, or a thread already running 64
 * streams from memory one inside another, returns 0 at once. */
XMLMIN_IMPORT size_t XML_streamBuffer(XMLmin *record, const char *data, size_t size);

/* One step on record->file (during XML_streamBuffer, on its buffer): one tag,
 * then the text after it. The "<" of the tag must have been read already (by
 * the caller before the first step). Returns 1 while the document goes on,
 * with ending XML_END_NONE, and 0 at its end, with ending set; the end of
 * input outside markup at level 0 is XML_END_INPUT. Ignores stop. */
XMLMIN_IMPORT int32_t XML_get(XMLmin *record);

/* The tag scanner: reads one tag after its "<", delivers it and returns the
 * length of its text (end tags without their "/", 0 for a comment), or -1
 * when the input ends first. A tag that does not fit buf ends the process with
 * "\n XML error: text overflow" on standard output and exit status 1; with
 * record->overflow set it calls that instead, with kind 0, buf holding the
 * first bufSize - 1 characters and the stream right after the character that
 * did not fit, and returns -1 as at the end of input. */
XMLMIN_IMPORT int32_t XML_getTag(XMLmin *record);

/* The text scanner: reads the text after a tag up to and including the next
 * "<". Returns its length when delivered, 0 when it was empty or white space
 * only, -1 at the end of input or at a ">". A text that fills buf is delivered
 * as bufSize - 1 characters with the rest left unread. */
XMLMIN_IMPORT int32_t XML_getText(XMLmin *record);

/* "MAJOR.MINOR.PATCH" of the library linked; a static string. */
XMLMIN_IMPORT const char *XML_version(void);

/* Sets record->stop to 1, so that XML_stream returns after the current item. */
XMLMIN_IMPORT void XML_stop(XMLmin *record);

/* ---- Attributes of the current tag ---- */

/* Finds an attribute in buf. Returns its attribute span: value start (index in
 * buf after the opening quote) in the high 16 bits, value length in the low 16
 * bits; 0 when absent or malformed. The span is valid until the next scanner
 * call. */
XMLMIN_IMPORT int32_t XML_attribute(XMLmin *record, const char *name);

/* Copies the value and a NUL into dest, which needs room for the value length
 * plus one (bufSize always suffices). Returns the value length; 0 with dest
 * untouched when the attribute is absent. */
XMLMIN_IMPORT int32_t XML_getString(XMLmin *record, const char *name, char *dest);

/* The value as an integer (Numbers_atol), or dflt when the attribute is absent. */
XMLMIN_IMPORT int32_t XML_getInt(XMLmin *record, const char *name, int32_t dflt);

/* The value as a real (XML_getReal), or dflt when the attribute is absent. */
XMLMIN_IMPORT double XML_getDouble(XMLmin *record, const char *name, double dflt);
XMLMIN_IMPORT float XML_getFloat(XMLmin *record, const char *name, float dflt);

/* Converts count characters at text leniently: optional leading "-", digits,
 * a fraction after ".", a decimal exponent after "e" or "E"; every other
 * character is passed over. A count of 0 or less gives 0. */
XMLMIN_IMPORT long double XML_getReal(const char *text, int32_t count);

/* Number of elements in a value delimited by Wrd_delimiters; 0 when the
 * attribute is absent or empty. A final delimiter adds no element. */
XMLMIN_IMPORT int32_t XML_getArrayLength(XMLmin *record, const char *name);

/* Converts up to count elements (Numbers_atol / Numbers_atod) into values and
 * returns how many were stored; places past that are not written. */
XMLMIN_IMPORT int32_t XML_getIntArray(XMLmin *record, const char *name, int32_t *values,
                                      int32_t count);
XMLMIN_IMPORT int32_t XML_getFloatArray(XMLmin *record, const char *name, float *values,
                                        int32_t count);

/* ---- Numbers and words on text spans: text[start] up to text[end - 1] ---- */

/* The value of digit c in radix: 0-9, a-f, A-F; -1 when c is no such digit. */
XMLMIN_IMPORT int16_t Numbers_getDigit(char c, int16_t radix);

/* Unsigned 32-bit value of the span: leading spaces, one "+", decimal digits,
 * hexadecimal after the first "x" or "X"; stops at the first other character.
 * Wraps modulo 2^32. */
XMLMIN_IMPORT uint32_t Numbers_atou(const char *text, int16_t start, int16_t end);

/* As Numbers_atou, with an optional "-" (and spaces) before the number. */
XMLMIN_IMPORT int32_t Numbers_atol(const char *text, int16_t start, int16_t end);

/* Decimal value of the span: leading spaces, optional "-", integer digits, an
 * optional fraction after ".". No exponent, no hexadecimal. */
XMLMIN_IMPORT double Numbers_atod(const char *text, int16_t start, int16_t end);

/* Position of the first delimiter or NUL in the span, else end; start when
 * the span is empty. */
XMLMIN_IMPORT int16_t Wrd_next(const char *text, int16_t start, int16_t end);

/* The delimiters of array values: comma, semicolon, colon, equals sign,
 * asterisk and slash, in that order, padded with NUL bytes. */
XMLMIN_IMPORT extern const char Wrd_delimiters[32];

/* Decodes, in place and in one pass, the references of the NUL-terminated
 * text: &lt; &gt; &amp; &apos; &quot;, &#DIGITS; and &#xHEX; (x and hex digits
 * in either case) become their UTF-8 bytes; what a replacement gives is not
 * decoded again. Any other "&" stays as it is: unknown names, a missing ";",
 * and references to 0, to a surrogate or beyond U+10FFFF. Returns the new
 * length, which is never more than the old one. Allocates nothing. */
XMLMIN_IMPORT int32_t XML_decode(char *text);

#ifdef __cplusplus
}
#endif

#endif /* XMLMIN_H */
