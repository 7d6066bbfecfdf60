/*
 * Writes one hostile document to standard output, for feeding profiles
 * through a pipe without keeping anything on disk:
 *
 *     generate CASE [N]
 *
 *   comment N     a comment of N bytes between two users
 *   text N        a text of N bytes inside a user element
 *   blank N       N bytes of white space between two tags
 *   nested N      N nested start tags, then a user
 *   users N       N users, each with an age and a country
 *   nul N         N NUL bytes between two tags
 *   random N      N random bytes
 *   random_tag N  "<" and N random bytes
 *   huge_values   the extreme age values, one user each
 *   huge_params N N param tags holding the longest of them, then a user
 *   long_name     a tag whose name has 64 characters, then a user
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char block[1 << 16];

static void put(const char *s) { fputs(s, stdout); }

/* N bytes cycling through pattern (which must be shorter than the block).
 * Whole copies only, padded with "x" up to N: a pattern cut short could
 * change what follows it, such as the dashes before a comment's end. */
static void repeat(const char *pattern, unsigned long long n) {
    size_t len = strlen(pattern);
    if (len > 1 && n % len != 0) {
        repeat(pattern, n - n % len);
        repeat("x", n % len);
        return;
    }
    size_t fill = sizeof block - sizeof block % len;
    if (n < fill) fill = (size_t)n; /* a whole number of copies, see above */
    for (size_t i = 0; i < fill; i += len) memcpy(block + i, pattern, len);
    while (n > 0) {
        size_t chunk = n < fill ? (size_t)n : fill;
        fwrite(block, 1, chunk, stdout);
        n -= chunk;
    }
}

static void zeros(unsigned long long n) {
    memset(block, 0, sizeof block);
    while (n > 0) {
        size_t chunk = n < sizeof block ? (size_t)n : sizeof block;
        fwrite(block, 1, chunk, stdout);
        n -= chunk;
    }
}

static void randomBytes(unsigned long long n) {
    unsigned long long x = 0x9E3779B97F4A7C15ull; /* fixed seed: runs repeat */
    while (n > 0) {
        size_t chunk = n < sizeof block ? (size_t)n : sizeof block;
        for (size_t i = 0; i < chunk; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            block[i] = (char)(x >> 32);
        }
        fwrite(block, 1, chunk, stdout);
        n -= chunk;
    }
}

static const char *const kHuge[] = {"1e999999999", "1e-999999999", NULL};

static void longFraction(void) {
    put("0.");
    repeat("9", 5000);
    put("e999999999");
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fputs("usage: generate CASE [N]\n", stderr);
        return 2;
    }
    const char *c = argv[1];
    unsigned long long n = argc > 2 ? strtoull(argv[2], NULL, 10) : 0;
    static char out[1 << 16];
    setvbuf(stdout, out, _IOFBF, sizeof out);

    if (strcmp(c, "comment") == 0) {
        put("<users><user name='before'/><!--");
        repeat("- comment -- text --->", n);
        put("--><user name='after'/></users>\n");
    } else if (strcmp(c, "text") == 0) {
        put("<users><user name='wordy'>");
        repeat("Lorem ipsum dolor sit amet, consectetur. ", n);
        put("</user><user name='after'/></users>\n");
    } else if (strcmp(c, "blank") == 0) {
        put("<users><user name='before'/>");
        repeat(" \t\r\n  \n", n);
        put("<user name='after'/></users>\n");
    } else if (strcmp(c, "nested") == 0) {
        for (unsigned long long i = 0; i < n; ++i) put("<a>");
        put("<user name='deep'/>");
    } else if (strcmp(c, "users") == 0) {
        put("<users>\n");
        for (unsigned long long i = 0; i < n; ++i)
            printf("<user name='u%llu'><param name='Age' value='%llu'/>"
                   "<param name='Country' value='NZ'/></user>\n",
                   i, i % 100);
        put("</users>\n");
    } else if (strcmp(c, "nul") == 0) {
        put("<users><user name='before'/>");
        zeros(n);
        put("<user name='after'/></users>\n");
    } else if (strcmp(c, "random") == 0) {
        randomBytes(n);
    } else if (strcmp(c, "random_tag") == 0) {
        put("<");
        randomBytes(n);
    } else if (strcmp(c, "huge_values") == 0) {
        put("<users>\n");
        for (const char *const *v = kHuge; *v != NULL; ++v)
            printf("<user name='x'><param name='Age' value='%s'/></user>\n", *v);
        put("<user name='x'><param name='Age' value='");
        longFraction();
        put("'/></user>\n</users>\n");
    } else if (strcmp(c, "huge_params") == 0) {
        put("<users>\n");
        for (unsigned long long i = 0; i < n; ++i) {
            put("<param name='Age' value='");
            longFraction();
            put("'/>\n");
        }
        put("<user name='last'/>\n</users>\n");
    } else if (strcmp(c, "long_name") == 0) {
        put("<users><");
        repeat("u", 64);
        put(" name='long'/><user name='after'/></users>\n");
    } else {
        fprintf(stderr, "generate: unknown case %s\n", c);
        return 2;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
