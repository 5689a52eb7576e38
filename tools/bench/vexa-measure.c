/* vexa-measure: runs a program and writes what it cost.
 *
 *   vexa-measure RESULT-FILE PROGRAM [ARGS...]
 *
 * Writes "status S wall W cpu C maxrss K" to RESULT-FILE: the program's exit
 * status, its wall-clock seconds, its user + system seconds and its peak
 * resident set in KiB. A peak resident set from getrusage includes what the
 * process that forked it had mapped before the exec; this launcher is small,
 * so the figure is the program's own. Standard input, output, error and
 * every other open descriptor (the back channel) pass through. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: vexa-measure RESULT-FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) {
        perror("ERROR: fork");
        return 2;
    }
    if (pid == 0) {
        execv(argv[2], argv + 2);
        perror("ERROR: exec");
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) {
        perror("ERROR: wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    FILE* out = fopen(argv[1], "w");
    if (out == NULL) {
        perror("ERROR: result file");
        return 2;
    }
    const double wall = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    const double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                       (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    fprintf(out, "status %d wall %.6f cpu %.6f maxrss %ld\n", code, wall, cpu, usage.ru_maxrss);
    fclose(out);
    return code;
}
