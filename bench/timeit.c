/* timeit: runs one or more commands RUNS times each, in turns, and prints
 * for each, on a line of its own, the median wall time of one run in
 * seconds, then the fastest and the slowest, then the median processor time
 * (user and system) of one run.
 *
 *   timeit RUNS COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...
 *
 * The commands take turns, one run of each in every round, so that a
 * machine whose load changes slows them alike and their ratio holds.  A
 * command runs in the current directory with standard input, output and
 * error on the null device, so that the console report costs what writing
 * it costs and no terminal slows it down.  One run of each before the timed
 * ones brings the files into the page cache.  A run that exits with a
 * status other than 0 makes timeit fail.
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The processor time, user and system, of the children waited for. */
static double children_cpu(void) {
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 + (double)usage.ru_stime.tv_sec +
           (double)usage.ru_stime.tv_usec * 1e-6;
}

/* Runs the command once; its processor time, user and system, goes to *cpu. */
static int run_once(char **argv, double *cpu) {
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        exit(1);
    }
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null < 0) _exit(127);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status;
    double before = children_cpu();
    if (waitpid(pid, &status, 0) < 0) {
        perror("waitpid");
        exit(1);
    }
    *cpu = children_cpu() - before;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: timeit RUNS COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...\n");
        return 2;
    }
    int runs = atoi(argv[1]);
    if (runs < 1) runs = 1;
    /* The commands: each "--" ends the one before it. */
    char **commands[64];
    int count = 0;
    commands[count++] = argv + 2;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--") != 0) continue;
        argv[i] = NULL;
        if (i + 1 >= argc || count == 64) {
            fprintf(stderr, "timeit: a command is missing after --, or there are too many\n");
            return 2;
        }
        commands[count++] = argv + i + 1;
    }
    double *times = malloc(sizeof *times * (size_t)runs * (size_t)count);
    double *cpus = malloc(sizeof *cpus * (size_t)runs * (size_t)count);
    if (!times || !cpus) return 1;
    double warm_up;
    for (int c = 0; c < count; ++c) {
        if (run_once(commands[c], &warm_up) != 0) {
            fprintf(stderr, "timeit: %s failed\n", commands[c][0]);
            return 1;
        }
    }
    for (int i = 0; i < runs; ++i) {
        for (int c = 0; c < count; ++c) {
            double start = now();
            int status = run_once(commands[c], &cpus[c * runs + i]);
            times[c * runs + i] = now() - start;
            if (status != 0) {
                fprintf(stderr, "timeit: %s failed with status %d\n", commands[c][0], status);
                return 1;
            }
        }
    }
    for (int c = 0; c < count; ++c) {
        double *t = times + c * runs, *u = cpus + c * runs;
        qsort(t, (size_t)runs, sizeof *t, by_value);
        qsort(u, (size_t)runs, sizeof *u, by_value);
        double median = runs % 2 ? t[runs / 2] : (t[runs / 2 - 1] + t[runs / 2]) / 2;
        double cpu = runs % 2 ? u[runs / 2] : (u[runs / 2 - 1] + u[runs / 2]) / 2;
        printf("%.6f %.6f %.6f %.6f\n", median, t[0], t[runs - 1], cpu);
    }
    free(times);
    free(cpus);
    return 0;
}
