// Runs a fuzz target's entry point over saved inputs, under any compiler:
//
//     fuzz_X_replay PATH...
//
// Each PATH is an input file or a directory of them (a missing directory
// counts as empty). A broken check aborts with the input's name on stderr.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool runFile(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        perror(path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = ferror(f) == 0;
    fclose(f);
    if (!ok) {
        fprintf(stderr, "%s: read error\n", path.c_str());
        return false;
    }
    // An exactly sized copy, so a read past the input is caught as well.
    auto *data = static_cast<uint8_t *>(malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
    fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(data, bytes.size());
    free(data);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    int inputs = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) continue; // no saved inputs there yet
        if (!S_ISDIR(st.st_mode)) {
            ok = runFile(argv[i]) && ok;
            ++inputs;
            continue;
        }
        DIR *dir = opendir(argv[i]);
        if (dir == nullptr) {
            perror(argv[i]);
            return 1;
        }
        std::vector<std::string> names;
        while (dirent *e = readdir(dir)) {
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            ok = runFile(std::string(argv[i]) + "/" + name) && ok;
            ++inputs;
        }
    }
    fprintf(stderr, "%d inputs replayed\n", inputs);
    return ok ? 0 : 1;
}
