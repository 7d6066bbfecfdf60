// The profiles job on a document held in memory: reads FILE whole, then
// streams it with XML_streamBuffer through the same callback and output as
// the profiles program, so that make bench can put memory input's cost
// beside that of the FILE path.
//
//     memory_profiles FILE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "profile.h"
#include "xmlmin.h"

namespace {

char outputBuffer[size_t{64} * 1024];

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: memory_profiles FILE\n", stderr);
        return 2;
    }
    FILE *input = fopen(argv[1], "rb");
    if (input == nullptr || fseek(input, 0, SEEK_END) != 0) {
        fprintf(stderr, "memory_profiles: cannot open %s\n", argv[1]);
        return 1;
    }
    const long length = ftell(input);
    rewind(input);
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    char *data = static_cast<char *>(malloc(size > 0 ? size : 1));
    if (data == nullptr || fread(data, 1, size, input) != size) {
        fprintf(stderr, "memory_profiles: cannot read %s\n", argv[1]);
        return 1;
    }
    fclose(input);

    collectProfiles(outputBuffer, sizeof outputBuffer);
    setvbuf(stdout, nullptr, _IONBF, 0);
    XMLmin *record = new_XMLmin(8192, 1024);
    if (record == nullptr) {
        fputs("memory_profiles: out of memory\n", stderr);
        return 1;
    }
    record->callback = processXML;
    XML_streamBuffer(record, data, size);
    nul_XMLmin(record);
    free(data);
    flushProfiles();
    return profileWriteError() != 0 || fflush(stdout) != 0 ? 1 : 0;
}
