/* Runs one command and appends "user+system-seconds peak-rss-KiB
   wall-seconds" to a file.  The command's own pauses are sleep, so they
   count in neither of the first two figures; they do count in the wall
   time. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: measure RESULTFILE COMMAND [ARG...]\n");
        return 2;
    }
    double start = now();
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) < 0) return 2;
    double wall = now() - start;
    FILE *out = fopen(argv[1], "a");
    if (!out) return 2;
    double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    fprintf(out, "%.4f %ld %.4f\n", cpu, ru.ru_maxrss, wall);
    fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
