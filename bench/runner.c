/* Runs one program and reports its wall time and peak resident size.
 *
 *     xmlmin_runner OUTPUT PROGRAM [ARGUMENT...]
 *
 * The program's standard output goes to OUTPUT (created or truncated), its
 * standard error stays ours. On success the runner prints one line,
 * "SECONDS PEAK_KIB STATUS", where STATUS is the program's exit status, or
 * 128 plus the signal number that ended it.
 *
 * A runner of its own, rather than timing from the driver script: the peak
 * resident size that wait4 reports includes what the forking process held,
 * and an interpreter holds tens of megabytes where this holds one. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: xmlmin_runner OUTPUT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    int output = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0) {
        fprintf(stderr, "xmlmin_runner: cannot open %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    double start = now();
    pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "xmlmin_runner: fork: %s\n", strerror(errno));
        return 2;
    }
    if (child == 0) {
        dup2(output, STDOUT_FILENO);
        close(output);
        execv(argv[2], argv + 2);
        fprintf(stderr, "xmlmin_runner: cannot run %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }
    close(output);
    int status;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            fprintf(stderr, "xmlmin_runner: wait4: %s\n", strerror(errno));
            return 2;
        }
    }
    double seconds = now() - start;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
    return 0;
}
