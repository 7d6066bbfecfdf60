/*
 * Fault injection for whole-program tests, loaded with LD_PRELOAD:
 *
 *   FAULT_MALLOC_FAIL_FROM=N  every allocation from the N-th on fails
 *   FAULT_MALLOC_FAIL_ONLY=N  only the N-th allocation fails
 *   FAULT_READ_FAIL_AT=K      a file opened for reading reads its first K
 *                             bytes, then every read fails with EIO
 *
 * Allocations are counted from the start of the process (malloc, calloc,
 * realloc and the aligned ones). Read faults are injected above the system
 * call: the C library reads through internal aliases that no preloaded read()
 * can replace, so fopen hands out a stream of its own over the file's
 * descriptor, whose read function fails at the offset.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);

static long failFrom = -1; /* -1: not read yet, 0: off */
static long failOnly;
static long calls;

static long envNumber(const char *name) {
    const char *v = getenv(name);
    return v != NULL ? strtol(v, NULL, 10) : 0;
}

/* Counts one allocation; 0 when it is to fail. */
static int admit(void) {
    if (failFrom < 0) {
        failFrom = envNumber("FAULT_MALLOC_FAIL_FROM");
        failOnly = envNumber("FAULT_MALLOC_FAIL_ONLY");
    }
    ++calls;
    if ((failFrom > 0 && calls >= failFrom) || calls == failOnly) {
        errno = ENOMEM;
        return 0;
    }
    return 1;
}

void *malloc(size_t size) { return admit() ? __libc_malloc(size) : NULL; }
void *calloc(size_t count, size_t size) { return admit() ? __libc_calloc(count, size) : NULL; }
void *realloc(void *p, size_t size) { return admit() ? __libc_realloc(p, size) : NULL; }
void *memalign(size_t alignment, size_t size) {
    return admit() ? __libc_memalign(alignment, size) : NULL;
}
void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void **out, size_t alignment, size_t size) {
    void *p = memalign(alignment, size);
    if (p == NULL) return ENOMEM;
    *out = p;
    return 0;
}

/* ---- Read faults ---- */

struct Failing {
    int fd;
    off_t pos;
    off_t failAt;
};

static ssize_t failingRead(void *cookie, char *buf, size_t size) {
    struct Failing *f = cookie;
    if (f->pos >= f->failAt) {
        errno = EIO;
        return -1;
    }
    if ((off_t)size > f->failAt - f->pos) size = (size_t)(f->failAt - f->pos);
    ssize_t n = read(f->fd, buf, size);
    if (n > 0) f->pos += n;
    return n;
}

static int failingClose(void *cookie) {
    struct Failing *f = cookie;
    int r = close(f->fd);
    free(f);
    return r;
}

static FILE *openFailing(const char *path, const char *mode,
                         FILE *(*real)(const char *, const char *)) {
    const char *at = getenv("FAULT_READ_FAIL_AT");
    /* Read-only modes: "r", and "rb" as programs that run on Windows too use. */
    if (at == NULL || mode[0] != 'r' || strchr(mode, '+') != NULL) return real(path, mode);
    int fd = open(path, O_RDONLY);
    if (fd < 0) return NULL;
    struct Failing *f = malloc(sizeof *f);
    if (f == NULL) {
        close(fd);
        errno = ENOMEM;
        return NULL;
    }
    f->fd = fd;
    f->pos = 0;
    f->failAt = strtol(at, NULL, 10);
    cookie_io_functions_t io = {failingRead, NULL, NULL, failingClose};
    FILE *stream = fopencookie(f, "r", io);
    if (stream == NULL) failingClose(f);
    return stream;
}

FILE *fopen(const char *path, const char *mode) {
    static FILE *(*real)(const char *, const char *);
    if (real == NULL) *(void **)&real = dlsym(RTLD_NEXT, "fopen");
    return openFailing(path, mode, real);
}

FILE *fopen64(const char *path, const char *mode) {
    static FILE *(*real)(const char *, const char *);
    if (real == NULL) *(void **)&real = dlsym(RTLD_NEXT, "fopen64");
    return openFailing(path, mode, real);
}
