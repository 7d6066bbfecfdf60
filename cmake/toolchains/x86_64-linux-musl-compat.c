/* Names of the GNU C library that Debian's libstdc++.a and libgcc_eh.a, built
 * against it, refer to and musl lacks; linked into every program of the musl
 * build (x86_64-linux-musl.cmake). Each does what glibc's does, or the safe
 * part of it. */
#define _GNU_SOURCE
#include <ctype.h>
#include <link.h>
#include <locale.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* "The process has never started a thread": 0 makes libstdc++ always take
 * the atomic paths, which are right in any process. */
char __libc_single_threaded = 0;

/* std::random_device's default source. */
uint32_t arc4random(void) {
    uint32_t value;
    while (getentropy(&value, sizeof value) != 0) {
    }
    return value;
}

/* The unwinder finds the frame tables of the object holding an address
 * through this; glibc's layout for x86-64 (no data base, no count). */
struct dl_find_object {
    unsigned long long dlfo_flags;
    void *dlfo_map_start;
    void *dlfo_map_end;
    struct link_map *dlfo_link_map;
    void *dlfo_eh_frame;
    unsigned long long dlfo_reserved[7];
};

struct search {
    uintptr_t pc;
    struct dl_find_object *result;
};

static int visit(struct dl_phdr_info *info, size_t size, void *data) {
    struct search *search = data;
    uintptr_t low = UINTPTR_MAX, high = 0;
    void *frames = NULL;
    int inside = 0;
    (void)size;
    for (size_t i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) *segment = &info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
        if (segment->p_type == PT_LOAD) {
            const uintptr_t end = start + segment->p_memsz;
            if (start < low) low = start;
            if (end > high) high = end;
            if (search->pc >= start && search->pc < end) inside = 1;
        } else if (segment->p_type == PT_GNU_EH_FRAME) {
            frames = (void *)start;
        }
    }
    if (!inside) return 0;
    search->result->dlfo_flags = 0;
    search->result->dlfo_map_start = (void *)low;
    search->result->dlfo_map_end = (void *)high;
    search->result->dlfo_link_map = NULL;
    search->result->dlfo_eh_frame = frames;
    return 1;
}

int _dl_find_object(void *pc, struct dl_find_object *result) {
    struct search search = {(uintptr_t)pc, result};
    return dl_iterate_phdr(visit, &search) ? 0 : -1;
}

/* libstdc++'s ctype<char> reads the character class and case tables out of
 * the locale object, where glibc keeps them after 13 category pointers;
 * musl's object is its 6 category pointers alone. So the locale objects that
 * libstdc++ makes (the programs are linked with --wrap=__newlocale and
 * --wrap=__duplocale) are musl's copied to the front of a block of glibc's
 * layout, with those tables from musl's glibc-compatible ones. musl reads
 * only its part of them, changes them in place when one is the base of a
 * new one, and frees them with free(), which fits the block. */
enum { MUSL_CATEGORIES = 6 };
struct glibc_locale {
    void *categories[13];
    const unsigned short *ctype_b;
    const int32_t *ctype_tolower;
    const int32_t *ctype_toupper;
    const char *names[13];
};

const unsigned short **__ctype_b_loc(void);
const int32_t **__ctype_tolower_loc(void);
const int32_t **__ctype_toupper_loc(void);
locale_t __real___newlocale(int mask, const char *name, locale_t base);
locale_t __real___duplocale(locale_t base);

static locale_t in_glibc_layout(locale_t made) {
    if (made == (locale_t)0) return made;
    struct glibc_locale *copy = calloc(1, sizeof *copy);
    if (copy != NULL) {
        memcpy(copy->categories, (const void *)made, MUSL_CATEGORIES * sizeof(void *));
        copy->ctype_b = *__ctype_b_loc();
        copy->ctype_tolower = *__ctype_tolower_loc();
        copy->ctype_toupper = *__ctype_toupper_loc();
    }
    freelocale(made); /* nothing for musl's built-in objects */
    return (locale_t)copy;
}

locale_t __wrap___newlocale(int mask, const char *name, locale_t base) {
    locale_t made = __real___newlocale(mask, name, base);
    return made == base ? made : in_glibc_layout(made);
}

locale_t __wrap___duplocale(locale_t base) { return in_glibc_layout(__real___duplocale(base)); }
