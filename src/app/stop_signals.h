// SIGTERM, SIGINT and SIGHUP turned into bytes on a pipe (the self-pipe
// trick), so that an event loop waits for them like for any descriptor and
// handles them outside the signal handler.
#pragma once

#include <initializer_list>

namespace hollmere {

// Installs handlers for the signals `which` that write the signal's number to a pipe;
// the pipe's reading end, or -1 if it could not be made. Once per process;
// a second call installs the handlers again and returns the same pipe.
int InstallSignalPipe(std::initializer_list<int> which);

// The next signal waiting in the pipe, or 0 when none is (never blocks).
int TakeSignal(int fd);

}  // namespace hollmere
