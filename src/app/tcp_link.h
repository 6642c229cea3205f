// A TCP client connection on POSIX sockets, for the display link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hollmere {

// One connection; closed by Close() or at the latest when it goes out of
// scope, on every path.
class TcpConnection {
 public:
  TcpConnection() = default;
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Resolves `host` (a dotted IPv4 address or a host name) and connects to
  // `port`, trying each address the name resolves to until one answers or
  // `timeout_ms` has passed in all. False on failure; Error() says why.
  bool Connect(const std::string& host, uint16_t port, int timeout_ms);

  // Writes every byte, retrying short writes. A peer that has gone away is
  // a failed write, never a SIGPIPE.
  bool WriteAll(std::string_view bytes);

  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  bool ConnectOne(const void* address, unsigned address_len, int family, int timeout_ms);
  bool Fail(const std::string& what, int err);

  int fd_ = -1;
  std::string error_;
};

}  // namespace hollmere
