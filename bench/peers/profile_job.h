/* The profile job that every peer parser does, written once so that the
 * peers differ only in how they parse. Each peer finds the attributes of a
 * `user` or `param` element its own way and hands their values here; this
 * file keeps the latest name, age and country and prints the same line as
 * the profiles program, with the same cuts to the same buffer sizes.
 *
 * Ages go through strtod and are then narrowed to single precision; the
 * generated inputs hold plain decimal ages, where this agrees with the
 * reader's own conversion. */
#ifndef BENCH_PROFILE_JOB_H
#define BENCH_PROFILE_JOB_H

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* An attribute value as a parser reports it: not necessarily terminated.
 * text is null when the attribute is absent. */
typedef struct {
    const char *text;
    size_t length;
} JobValue;

static char jobName[256];
static float jobAge;
static char jobCountry[32];

static inline JobValue jobAbsent(void) {
    JobValue value = {NULL, 0};
    return value;
}

static inline JobValue jobTerminated(const char *text) {
    JobValue value = {text, text != NULL ? strlen(text) : 0};
    return value;
}

/* Replaces dest with the value, cut to what fits before the terminator. */
static inline void jobStore(char *dest, size_t capacity, JobValue value) {
    size_t length = value.length < capacity - 1 ? value.length : capacity - 1;
    memcpy(dest, value.text, length);
    dest[length] = '\0';
}

static inline int jobEquals(JobValue value, const char *word) {
    size_t length = strlen(word);
    return value.length == length && memcmp(value.text, word, length) == 0;
}

/* An opening or empty-element user tag: a missing or empty name keeps the
 * previous one. */
static inline void jobOpenUser(JobValue name) {
    if (name.text != NULL && name.length > 0) jobStore(jobName, sizeof jobName, name);
}

/* A closing or empty-element user tag prints the latest profile. */
static inline void jobCloseUser(void) {
    printf("name=%s  age=%.0f  country=%s\n", jobName, (double)jobAge, jobCountry);
}

/* An opening or empty-element param tag. */
static inline void jobParam(JobValue property, JobValue value) {
    if (property.text == NULL || property.length == 0) return;
    if (jobEquals(property, "Age")) {
        char scratch[256];
        if (value.text == NULL) {
            jobAge = 0.0f;
            return;
        }
        jobStore(scratch, sizeof scratch, value);
        jobAge = (float)strtod(scratch, NULL);
    } else if (jobEquals(property, "Country")) {
        if (value.text != NULL && value.length > 0) jobStore(jobCountry, sizeof jobCountry, value);
    }
}

/* The exit status once the document is through: 1 when standard output
 * could not be written. */
static inline int jobFinish(const char *program) {
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: write error: %s\n", program, strerror(errno));
        return 1;
    }
    return 0;
}

#endif
