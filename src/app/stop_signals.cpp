/*
 * Passes each signal's number as one byte through a pipe shared by the whole process, from the
 * handler to TakeSignal in the event loop.
 */
#include "app/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace hollmere {

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int InstallSignalPipe(std::initializer_list<int> which) {
  // Non-blocking, so a full pipe cannot hang the handler.
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  for (int s : which) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(s, &action, nullptr);
  }
  return g_pipe[0];
}

int TakeSignal(int fd) {
  char byte = 0;
  ssize_t n;
  do {
    n = ::read(fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? static_cast<unsigned char>(byte) : 0;
}

}  // namespace hollmere
