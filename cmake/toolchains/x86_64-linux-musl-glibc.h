/* Read before every C++ source of the musl build (x86_64-linux-musl.cmake):
 * what the configuration headers of Debian's libstdc++, made for the GNU C
 * library, take from glibc's headers and musl's headers do not give. */
#ifndef XMLMIN_MUSL_GLIBC_H
#define XMLMIN_MUSL_GLIBC_H
/* Stands in for system headers: the project's warnings do not apply. */
#pragma GCC system_header

#include <locale.h>
#include <pthread.h>
#include <time.h>

/* Version tests: musl is no glibc of any version. */
#define __GLIBC_PREREQ(major, minor) 0

typedef locale_t __locale_t;

/* The character class bits of glibc's <ctype.h>, as ctype_base uses them to
 * read the table of __ctype_b_loc, which musl keeps in glibc's layout. */
#define XMLMIN_ISBIT(bit) ((bit) < 8 ? ((1 << (bit)) << 8) : ((1 << (bit)) >> 8))
enum {
    _ISupper = XMLMIN_ISBIT(0),
    _ISlower = XMLMIN_ISBIT(1),
    _ISalpha = XMLMIN_ISBIT(2),
    _ISdigit = XMLMIN_ISBIT(3),
    _ISxdigit = XMLMIN_ISBIT(4),
    _ISspace = XMLMIN_ISBIT(5),
    _ISprint = XMLMIN_ISBIT(6),
    _ISgraph = XMLMIN_ISBIT(7),
    _ISblank = XMLMIN_ISBIT(8),
    _IScntrl = XMLMIN_ISBIT(9),
    _ISpunct = XMLMIN_ISBIT(10),
    _ISalnum = XMLMIN_ISBIT(11)
};
#undef XMLMIN_ISBIT

/* The waits with a deadline on a chosen clock (glibc 2.30), which the
 * configuration says are there and musl 1.2 lacks: the deadline moved onto
 * the realtime clock that musl's timed waits take. */
static inline struct timespec xmlmin_realtime_deadline(clockid_t clock,
                                                       const struct timespec *deadline) {
    struct timespec now, real;
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    long long ns = (long long)(deadline->tv_sec - now.tv_sec) * 1000000000LL +
                   (deadline->tv_nsec - now.tv_nsec) + real.tv_nsec;
    real.tv_sec += (time_t)(ns / 1000000000LL);
    ns %= 1000000000LL;
    if (ns < 0) {
        ns += 1000000000LL;
        real.tv_sec -= 1;
    }
    real.tv_nsec = (long)ns;
    return real;
}
static inline int pthread_cond_clockwait(pthread_cond_t *cond, pthread_mutex_t *mutex,
                                         clockid_t clock, const struct timespec *deadline) {
    const struct timespec real = xmlmin_realtime_deadline(clock, deadline);
    return pthread_cond_timedwait(cond, mutex, &real);
}
static inline int pthread_mutex_clocklock(pthread_mutex_t *mutex, clockid_t clock,
                                          const struct timespec *deadline) {
    const struct timespec real = xmlmin_realtime_deadline(clock, deadline);
    return pthread_mutex_timedlock(mutex, &real);
}
static inline int pthread_rwlock_clockrdlock(pthread_rwlock_t *lock, clockid_t clock,
                                             const struct timespec *deadline) {
    const struct timespec real = xmlmin_realtime_deadline(clock, deadline);
    return pthread_rwlock_timedrdlock(lock, &real);
}
static inline int pthread_rwlock_clockwrlock(pthread_rwlock_t *lock, clockid_t clock,
                                             const struct timespec *deadline) {
    const struct timespec real = xmlmin_realtime_deadline(clock, deadline);
    return pthread_rwlock_timedwrlock(lock, &real);
}

#endif
