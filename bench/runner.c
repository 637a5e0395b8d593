/* Runs a command once and writes "SECONDS CPU_SECONDS PEAK_RSS_KB STATUS" to
 * a file: its wall time from spawn to exit, the processor time it used (user
 * and system), its peak RSS and its exit status ("timeout"
 * when it was killed for running too long, "signal N" when a signal ended
 * it). A process's peak RSS counts the memory of the process it was forked
 * from, so the command is started from this small one rather than from the
 * suite's interpreter.
 *
 *     runner RESULT_FILE TIMEOUT_SECONDS COMMAND [ARGUMENT...]
 *
 * A timeout of 0 waits for ever. The command runs in a process group of
 * its own, all of which a timeout kills. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static pid_t child;
static volatile sig_atomic_t expired;

static void expire(int signal_number) {
    (void)signal_number;
    expired = 1;
    kill(-child, SIGKILL);
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fputs("usage: runner RESULT_FILE TIMEOUT_SECONDS COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    FILE *result = fopen(argv[1], "w");
    if (result == NULL) {
        fprintf(stderr, "runner: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    double timeout = atof(argv[2]);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int error = posix_spawnp(&child, argv[3], NULL, &attributes, argv + 3, environ);
    if (error != 0) {
        fprintf(stderr, "runner: %s: %s\n", argv[3], strerror(error));
        return 127;
    }
    if (timeout > 0) {
        signal(SIGALRM, expire);
        struct itimerval timer = {
            {0, 0}, {(time_t)timeout, (suseconds_t)((timeout - (time_t)timeout) * 1e6)}};
        setitimer(ITIMER_REAL, &timer, NULL);
    }
    int status;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            fprintf(stderr, "runner: wait: %s\n", strerror(errno));
            return 1;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double seconds =
        (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    double cpu = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    fprintf(result, "%.9f %.6f %ld ", seconds, cpu, usage.ru_maxrss);
    if (expired)
        fputs("timeout\n", result);
    else if (WIFSIGNALED(status))
        fprintf(result, "signal %d\n", WTERMSIG(status));
    else
        fprintf(result, "%d\n", WEXITSTATUS(status));
    return fclose(result) == 0 ? 0 : 1;
}
