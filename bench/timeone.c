/* timeone CMD [ARG...]: runs CMD once, its standard output and error
 * thrown away, and prints "<wall seconds> <peak resident KB>" of that one
 * process: the clock starts at fork and stops when wait4 returns, and the
 * peak comes from wait4's resource usage. Timing through /usr/bin/time adds
 * its own start-up, a few milliseconds that vary by a millisecond from one
 * run to the next: as much as a small workload takes. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: timeone CMD [ARG...]\n", stderr);
    return 2;
  }
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 1;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("wait4");
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "timeone: %s failed\n", argv[1]);
    return 1;
  }
  const double wall = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
  printf("%.6f %ld\n", wall, usage.ru_maxrss);
  return 0;
}
