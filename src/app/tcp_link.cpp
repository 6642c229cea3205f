#include "app/tcp_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace hollmere {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

struct AddrInfoList {
  addrinfo* head = nullptr;
  ~AddrInfoList() {
    if (head) freeaddrinfo(head);
  }
};

}  // namespace

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool TcpConnection::Fail(const std::string& what, int err) {
  error_ = what + (err ? std::string(": ") + std::strerror(err) : std::string());
  Close();
  return false;
}

bool TcpConnection::Connect(const std::string& host, uint16_t port, int timeout_ms) {
  Close();
  error_.clear();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  AddrInfoList list;
  const std::string service = std::to_string(port);
  if (host.empty()) return Fail("no host", 0);
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list.head);
  if (rc != 0) {
    error_ = std::string("cannot resolve ") + host + ": " + gai_strerror(rc);
    return false;
  }
  for (addrinfo* ai = list.head; ai; ai = ai->ai_next) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0) return Fail("connect timed out", ETIMEDOUT);
    if (ConnectOne(ai->ai_addr, ai->ai_addrlen, ai->ai_family, left)) return true;
  }
  return false;
}

bool TcpConnection::ConnectOne(const void* address, unsigned address_len, int family, int timeout_ms) {
  Close();
  fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return Fail("socket", errno);

  // A non-blocking connect, waited for with poll, bounds the time that an
  // address which never answers can hold the window.
  if (::connect(fd_, static_cast<const sockaddr*>(address), address_len) != 0) {
    if (errno != EINPROGRESS) return Fail("connect", errno);
    pollfd p{fd_, POLLOUT, 0};
    int n;
    do {
      n = ::poll(&p, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail("poll", errno);
    if (n == 0) return Fail("connect timed out", ETIMEDOUT);
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail("getsockopt", errno);
    if (err != 0) return Fail("connect", err);
  }

  // The frames are written with ordinary blocking writes.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail("fcntl", errno);
  return true;
}

bool TcpConnection::WriteAll(std::string_view bytes) {
  if (fd_ < 0) return Fail("not connected", 0);
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("send", errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace hollmere
