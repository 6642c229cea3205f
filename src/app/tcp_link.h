// A TCP client connection on POSIX sockets, for the display link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hollmere {

// How a connection waits for its socket. The plain wait blocks the thread;
// the window's wait keeps processing window events, and the headless
// service's wait ends early when a stop signal comes.
class IoWait {
 public:
  virtual ~IoWait() = default;
  enum Result { kReady, kTimedOut, kStopped };
  // Waits at most `timeout_ms` until `fd` has one of `events` (poll flags).
  virtual Result Wait(int fd, short events, int timeout_ms);
};

// One connection; closed by Close() or at the latest when it goes out of
// scope, on every path.
class TcpConnection {
 public:
  // `wait` (nullptr: the plain blocking wait) must outlive the connection.
  explicit TcpConnection(IoWait* wait = nullptr);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Resolves `host` (an IPv4 or IPv6 literal or a host name) and connects
  // to `port`, trying each address the name resolves to until one answers.
  // The name lookup and the connection share `timeout_ms`. False on
  // failure; Error() says why.
  bool Connect(const std::string& host, uint16_t port, int timeout_ms);

  // Writes every byte, retrying short writes; a peer that stops reading
  // fails the write after the connection's time-out. A peer that has gone
  // away is a failed write, never a SIGPIPE.
  bool WriteAll(std::string_view bytes);

  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  // Whether the last failure was the wait being stopped (a stop signal, the
  // window closing) rather than the display.
  bool Stopped() const { return stopped_; }

 private:
  bool ConnectOne(const void* address, unsigned address_len, int family, int timeout_ms);
  bool Fail(const std::string& what, int err);
  bool WaitFailed(IoWait::Result result, const std::string& what);

  IoWait* wait_;
  int fd_ = -1;
  int timeout_ms_ = 0;
  bool stopped_ = false;
  std::string error_;
};

}  // namespace hollmere
