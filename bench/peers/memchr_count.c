/* A bound, not a parser: reads the file in large blocks with fread and
 * counts the "<" with memchr. This is about as fast as the input can be
 * looked at at all.
 *
 *     memchr_count FILE */
#include <errno.h>
#include <stdio.h>
#include <string.h>

enum { kBlockSize = 1 << 18 };

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: memchr_count FILE\n");
        return 2;
    }
    FILE *input = fopen(argv[1], "rb");
    if (input == NULL) {
        fprintf(stderr, "memchr_count: cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    static char block[kBlockSize];
    unsigned long long count = 0;
    size_t got;
    while ((got = fread(block, 1, sizeof block, input)) > 0) {
        const char *p = block;
        const char *end = block + got;
        while ((p = memchr(p, '<', (size_t)(end - p))) != NULL) {
            ++count;
            ++p;
        }
    }
    int failed = ferror(input);
    fclose(input);
    if (failed) {
        fprintf(stderr, "memchr_count: cannot read %s\n", argv[1]);
        return 1;
    }
    printf("%llu\n", count);
    return 0;
}
