// Runs a built program as a child process for the tests of the program
// itself: its own environment, standard output and error into files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hollmere_test {

class ChildProcess {
 public:
  // Starts `argv` (argv[0] a path) with the environment changed by `unset`
  // (names removed) and `set` ("NAME=VALUE"). Output goes to the files.
  ChildProcess(const std::vector<std::string>& argv, const std::string& stdout_path,
               const std::string& stderr_path, const std::vector<std::string>& unset = {},
               const std::vector<std::string>& set = {}) {
    // Everything is prepared before the fork: the child only execs.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string item = *e;
      const std::string name = item.substr(0, item.find('='));
      bool drop = false;
      for (const std::string& u : unset) drop = drop || u == name;
      for (const std::string& s : set) drop = drop || s.substr(0, s.find('=')) == name;
      if (!drop) env.push_back(item);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp, args;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(err);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signal) const { ::kill(pid_, signal); }

  // Whether, within `ms`, the child catches every one of `signals` (its
  // handlers are in place, as /proc tells). A signal sent before that meets
  // the default action and ends the child, however long it took to start:
  // a loaded machine or a sanitizer build may need seconds to reach main.
  bool CatchesSignals(std::initializer_list<int> signals, int ms) const {
    unsigned long long wanted = 0;
    for (const int s : signals) wanted |= 1ULL << (s - 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & wanted) == wanted)
          return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The exit code once the child has ended within `ms`; -1 if it was
  // ended by a signal, nothing if it is still running.
  std::optional<int> Wait(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!status_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace hollmere_test
