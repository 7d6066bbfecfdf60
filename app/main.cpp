// profiles: prints one line per user element of an XML file.
//
//     profiles [FILE]
//
// FILE defaults to nimbo.xml in the current directory; further arguments are
// ignored. The exit status is 0 when the document was read to its end and 1
// when the file cannot be opened or read, standard output cannot be written,
// or the reader record cannot be created. A tag that does not fit the reader's
// buffer ends the process from inside the reader, also with status 1.
#include <errno.h>
#include <stdio.h>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif
#include <string.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "profile.h"

namespace {

constexpr int32_t kTextCapacity = 8192;
constexpr int32_t kStackCapacity = 1024;

// Larger stream buffers than the C library's default of one disk block: a
// read or write system call then moves 64 KiB, which halves the system time
// of a run. They are static, so nothing is allocated for them.
constexpr size_t kStreamBuffer = size_t{64} * 1024;
char inputBuffer[kStreamBuffer];
char outputBuffer[kStreamBuffer];

// The errno of a failed read of the input, or 0. The reader takes a read
// error for the end of input and stops right there, running no callback after
// it, so errno still tells why when the stream returns.
int streamFile(XMLmin *record, FILE *input) {
    errno = 0;
    XML_stream(record, input);
    if (ferror(input) == 0) return 0;
    return errno != 0 ? errno : EIO;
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

// A terminal keeps its line buffering, so lines appear as they are made.
bool outputIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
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
    // The name is used as given, whatever its length; it is never copied.
    const char *path = argc > 1 ? argv[1] : "nimbo.xml";

    // Binary mode: the reader folds carriage returns itself, and a Windows
    // text stream would hand it other bytes than the file holds, ending the
    // document at the first Ctrl-Z byte.
    FILE *input = fopen(path, "rb");
    if (input == nullptr) {
        fprintf(stderr, "profiles: cannot open %s: %s\n", path, strerror(errno));
        return 1;
    }

    setvbuf(input, inputBuffer, _IOFBF, sizeof inputBuffer);
    if (!outputIsTerminal()) setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
#if defined(__GLIBC__)
    // The program has one thread, so printf need not lock stdout for every
    // line; that lock is a twentieth of what printing a line costs.
    __fsetlocking(stdout, FSETLOCKING_BYCALLER);
#endif

    XMLmin *record = new_XMLmin(kTextCapacity, kStackCapacity);
    if (record == nullptr) {
        fclose(input);
        fputs("profiles: out of memory\n", stderr);
        return 1;
    }
    record->callback = processXML;
    int readError = streamFile(record, input);
    // The stream was only lent to the reader: the record holds no file now, so
    // destroying it closes nothing and the input is closed exactly once, here.
    nul_XMLmin(record);
    fclose(input);

    int status = 0;
    if (readError != 0) {
        fprintf(stderr, "profiles: cannot read %s: %s\n", path, strerror(readError));
        status = 1;
    }
    int writeError = finishOutput();
    if (writeError != 0) {
        fprintf(stderr, "profiles: write error: %s\n", strerror(writeError));
        status = 1;
    }
    return status;
}
