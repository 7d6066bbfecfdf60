// profiles: prints one line per user element of an XML file.
//
//     profiles [--standard] [--strict] [--] [FILE | -]
//     profiles --help | --version
//
// FILE defaults to nimbo.xml in the current directory, and "-" reads standard
// input; further arguments are ignored. Options come before FILE; "--" ends
// them. --standard reads the document as standard XML; --strict fails a
// document that did not end as a whole one. The exit status is 0 when the
// document was read to its end and 1 when the file cannot be opened or read,
// a tag does not fit the reader's buffer, standard output cannot be written,
// the reader record cannot be created, or (with --strict) the document is
// not whole.
#include <errno.h>
#include <stdio.h>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif
#include <string.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "profile.h"

namespace {

constexpr int32_t kTextCapacity = 8192;
constexpr int32_t kStackCapacity = 1024;

const char kHelp[] = "Usage: profiles [--standard] [--strict] [--] [FILE]\n"
                     "Print one line per user element of the XML document FILE, each time the\n"
                     "element closes:\n"
                     "\n"
                     "  name=NAME  age=AGE  country=COUNTRY\n"
                     "\n"
                     "with the latest name attribute of a user tag and the latest param elements\n"
                     "named Age and Country. FILE defaults to nimbo.xml in the current directory;\n"
                     "with FILE -, read standard input (./- names a file called -).\n"
                     "\n"
                     "      --standard  read FILE as standard XML: attributes after any white\n"
                     "                  space, CDATA sections, a byte-order mark, \">\" in texts\n"
                     "      --strict    fail unless FILE holds a whole document: not truncated,\n"
                     "                  not empty, no stray \">\" in a text\n"
                     "      --          end of options: the next argument is FILE\n"
                     "      --help      display this help and exit\n"
                     "      --version   output version information and exit\n"
                     "\n"
                     "Exit status: 0 when the document was read to its end, 1 when FILE cannot be\n"
                     "opened or read, a tag is longer than 8191 bytes, output fails, or with\n"
                     "--strict the document is not whole.\n";

const char kLicence[] = "Copyright (c) 2026 The xmlmin developers\n"
                        "MIT License: free to use, change and redistribute; no warranty.\n";

// Larger buffers than the C library's default of one disk block: a read or
// write system call then moves 64 KiB, which halves the system time of a run.
// The input's is the stream's; lines are collected in the output one by the
// callback itself. They are static, so nothing is allocated for them.
constexpr size_t kStreamBuffer = size_t{64} * 1024;
char inputBuffer[kStreamBuffer];
char outputBuffer[kStreamBuffer];

// A tag longer than the buffer ends the document, not the process, so the
// program reports it like its other failures.
int32_t noteTagTooLong(XMLmin *record) {
    *static_cast<bool *>(record->user) = true;
    return 0;
}

// The errno of a failed read of the input, or 0. The reader takes a read
// error for the end of input and stops right there, running no callback after
// it, so errno still tells why when the stream returns.
int streamFile(XMLmin *record, FILE *input) {
    errno = 0;
    XML_stream(record, input);
    if (ferror(input) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

// Why --strict fails a document that did not end as a whole one.
const char *endingReason(int32_t ending) {
    switch (ending) {
    case XML_END_TRUNCATED:
        return "document truncated";
    case XML_END_STRAY_GT:
        return "stray \">\" in a text";
    case XML_END_NO_DOCUMENT:
        return "no document";
    case XML_END_READ_ERROR:
        return "read error";
    case XML_END_OVERFLOW:
        return "tag too long";
    case XML_END_STOPPED:
        return "reading stopped";
    default:
        return "document not read to its end";
    }
}

// The errno of the first failed write to standard output, or 0. Lines may
// still sit in the stream's buffer, so the final flush can be the write that
// fails.
int finishOutput() {
    int error = profileWriteError();
    errno = 0;
    if (fflush(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (ferror(stdout) != 0 && error == 0) error = EIO;
    return error;
}

// Standard input in binary mode, as files are opened. Windows opens it in
// text mode; elsewhere there is no difference.
FILE *binaryStandardInput() {
#if defined(_WIN32)
    if (_setmode(_fileno(stdin), _O_BINARY) == -1) return nullptr;
#endif
    return stdin;
}

// A terminal keeps its line buffering, so lines appear as they are made.
bool outputIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

// --help and --version answer on standard output; a failed write of the
// answer still fails the run. An answer longer than the stream's buffer (musl
// keeps 1 KiB) is written while it is put, so the write that fails can come
// before the final flush: `written` is what putting it returned.
int answered(int written) {
    const int putError = written < 0 ? (errno != 0 ? errno : EIO) : 0;
    int writeError = finishOutput();
    if (putError != 0) writeError = putError;
    if (writeError == 0) return 0;
    fprintf(stderr, "profiles: write error: %s\n", strerror(writeError));
    return 1;
}

} // namespace

#if defined(__MINGW32__)
// No Windows shell expands wildcards, so a Windows program does it itself,
// at start-up: `profiles users*.xml` opens the file the pattern matches, as a
// POSIX shell would have made it. A pattern that matches nothing stays as it
// is. MSVC builds link setargv.obj for the same (CMakeLists.txt).
extern "C" {
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the run time's name
int _dowildcard = -1;
}
#endif

int main(int argc, char **argv) {
    // Options come first; the first other argument (or the one after "--")
    // is FILE, and any argument after it is ignored.
    bool standard = false;
    bool strict = false;
    int first = 1;
    for (; first < argc; ++first) {
        const char *option = argv[first];
        if (strcmp(option, "--") == 0) {
            ++first;
            break;
        }
        if (strcmp(option, "--help") == 0) {
            errno = 0;
            return answered(fputs(kHelp, stdout));
        }
        if (strcmp(option, "--version") == 0) {
            errno = 0;
            return answered(printf("profiles (xmlmin) %s\n%s", XML_version(), kLicence));
        }
        if (strcmp(option, "--standard") == 0) {
            standard = true;
        } else if (strcmp(option, "--strict") == 0) {
            strict = true;
        } else {
            break;
        }
    }
    // The name is used as given, whatever its length; it is never copied.
    const char *path = first < argc ? argv[first] : "nimbo.xml";

    // Binary mode: the reader folds carriage returns itself, and a Windows
    // text stream would hand it other bytes than the file holds, ending the
    // document at the first Ctrl-Z byte. Standard input is set the same way.
    const bool standardInput = strcmp(path, "-") == 0;
    FILE *input = standardInput ? binaryStandardInput() : fopen(path, "rb");
    if (input == nullptr) {
        fprintf(stderr, "profiles: cannot open %s: %s\n", path, strerror(errno));
        return 1;
    }

    setvbuf(input, inputBuffer, _IOFBF, sizeof inputBuffer);
    if (!outputIsTerminal()) {
        // The lines are made in outputBuffer and written from it, a buffer at
        // a time, so the stream itself needs none.
        collectProfiles(outputBuffer, sizeof outputBuffer);
        setvbuf(stdout, nullptr, _IONBF, 0);
    }
#if defined(__GLIBC__)
    // The program has one thread, so a write need not lock stdout; on a
    // terminal, where each line is written as it is made, that lock is a
    // twentieth of what printing a line costs.
    __fsetlocking(stdout, FSETLOCKING_BYCALLER);
#endif

    XMLmin *record = new_XMLmin(kTextCapacity, kStackCapacity);
    if (record == nullptr) {
        if (!standardInput) fclose(input);
        fputs("profiles: out of memory\n", stderr);
        return 1;
    }
    bool tagTooLong = false;
    record->callback = processXML;
    record->overflow = noteTagTooLong;
    record->user = &tagTooLong;
    if (standard) record->options = XMLMIN_STANDARD;
    int readError = streamFile(record, input);
    const int32_t ending = record->ending;
    // The stream was only lent to the reader: the record holds no file now, so
    // destroying it closes nothing and the input is closed exactly once, here.
    // Standard input stays open, as the program did not open it.
    nul_XMLmin(record);
    if (!standardInput) fclose(input);
    flushProfiles();

    int status = 0;
    if (readError != 0) {
        fprintf(stderr, "profiles: cannot read %s: %s\n", path, strerror(readError));
        status = 1;
    }
    // The lines before the tag stand, then the reader's classic message, all
    // out before the line on standard error.
    if (tagTooLong) fputs("\n XML error: text overflow", stdout);
    int writeError = finishOutput();
    if (tagTooLong) {
        fprintf(stderr, "profiles: %s: tag longer than %d bytes\n", path,
                static_cast<int>(kTextCapacity - 1));
        status = 1;
    }
    // A read error and a tag too long have their lines already.
    if (strict && ending != XML_END_INPUT && readError == 0 && !tagTooLong) {
        fprintf(stderr, "profiles: %s: %s\n", path, endingReason(ending));
        status = 1;
    }
    if (writeError != 0) {
        fprintf(stderr, "profiles: write error: %s\n", strerror(writeError));
        status = 1;
    }
    return status;
}
