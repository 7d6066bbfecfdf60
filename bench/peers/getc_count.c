/* A bound, not a parser: reads the file one byte at a time with
 * getc_unlocked, the way the reader pulls its input, and counts the "<".
 * No program that reads byte by byte through stdio can beat it.
 *
 *     getc_count FILE */
#include <errno.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: getc_count FILE\n");
        return 2;
    }
    FILE *input = fopen(argv[1], "r");
    if (input == NULL) {
        fprintf(stderr, "getc_count: cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    unsigned long long count = 0;
    int c;
    while ((c = getc_unlocked(input)) != EOF)
        if (c == '<') ++count;
    int failed = ferror(input);
    fclose(input);
    if (failed) {
        fprintf(stderr, "getc_count: cannot read %s\n", argv[1]);
        return 1;
    }
    printf("%llu\n", count);
    return 0;
}
