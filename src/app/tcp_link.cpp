#include "app/tcp_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace hollmere {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

struct AddrInfoList {
  addrinfo* head = nullptr;
  AddrInfoList() = default;
  AddrInfoList(const AddrInfoList&) = delete;
  AddrInfoList& operator=(const AddrInfoList&) = delete;
  ~AddrInfoList() {
    if (head) freeaddrinfo(head);
  }
};

// A name lookup on a thread of its own, so that the caller can stop
// waiting for it: getaddrinfo itself cannot be given a time limit. The
// thread and the caller share this; whoever lets go last frees it, so a
// lookup that is given up finishes and cleans up on its own.
struct Lookup {
  std::string host, service;
  addrinfo hints{};
  std::mutex mutex;
  int rc = EAI_AGAIN;
  AddrInfoList result;
  int pipe_fds[2] = {-1, -1};  // the thread writes one byte when it is done

  ~Lookup() {
    for (int fd : pipe_fds)
      if (fd >= 0) ::close(fd);
  }
};

}  // namespace

IoWait::Result IoWait::Wait(int fd, short events, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, MillisecondsUntil(deadline));
    if (n > 0) return kReady;
    if (n == 0) return kTimedOut;
    if (errno != EINTR) return kReady;  // the caller's next call reports the error
  }
}

TcpConnection::TcpConnection(IoWait* wait) : wait_(wait) {}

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

bool TcpConnection::WaitFailed(IoWait::Result result, const std::string& what) {
  if (result == IoWait::kStopped) {
    stopped_ = true;
    return Fail("stopped", 0);
  }
  return Fail(what + " timed out", 0);
}

bool TcpConnection::Connect(const std::string& host, uint16_t port, int timeout_ms) {
  Close();
  error_.clear();
  stopped_ = false;
  timeout_ms_ = timeout_ms;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  IoWait plain;
  IoWait& wait = wait_ ? *wait_ : plain;
  if (host.empty()) return Fail("no host", 0);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  const std::string service = std::to_string(port);
  AddrInfoList numeric;
  addrinfo* addresses = nullptr;
  std::shared_ptr<Lookup> lookup;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &numeric.head) == 0) {
    addresses = numeric.head;  // a literal address: nothing to look up
  } else {
    lookup = std::make_shared<Lookup>();
    lookup->host = host;
    lookup->service = service;
    lookup->hints = hints;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    if (::pipe2(lookup->pipe_fds, O_CLOEXEC) != 0) return Fail("pipe", errno);
    std::thread([lookup] {
      addrinfo* head = nullptr;
      const int rc = getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &lookup->hints, &head);
      {
        const std::lock_guard lock(lookup->mutex);
        lookup->rc = rc;
        lookup->result.head = head;
      }
      const char done = 1;
      [[maybe_unused]] const ssize_t n = ::write(lookup->pipe_fds[1], &done, 1);
    }).detach();
    const IoWait::Result r = wait.Wait(lookup->pipe_fds[0], POLLIN, MillisecondsUntil(deadline));
    if (r != IoWait::kReady) return WaitFailed(r, "name lookup of " + host);
    const std::lock_guard lock(lookup->mutex);
    if (lookup->rc != 0) return Fail("cannot resolve " + host + ": " + gai_strerror(lookup->rc), 0);
    addresses = lookup->result.head;
  }

  for (addrinfo* ai = addresses; ai; ai = ai->ai_next) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0) return Fail("connect timed out", 0);
    if (ConnectOne(ai->ai_addr, ai->ai_addrlen, ai->ai_family, left)) return true;
    if (stopped_) return false;
  }
  return false;
}

bool TcpConnection::ConnectOne(const void* address, unsigned address_len, int family, int timeout_ms) {
  Close();
  fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return Fail("socket", errno);

  // A non-blocking connect, waited for through the IoWait, bounds the time
  // that an address which never answers can hold the caller.
  if (::connect(fd_, static_cast<const sockaddr*>(address), address_len) != 0) {
    if (errno != EINPROGRESS) return Fail("connect", errno);
    IoWait plain;
    const IoWait::Result r = (wait_ ? *wait_ : plain).Wait(fd_, POLLOUT, timeout_ms);
    if (r != IoWait::kReady) return WaitFailed(r, "connect");
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail("getsockopt", errno);
    if (err != 0) return Fail("connect", err);
  }
  return true;
}

bool TcpConnection::WriteAll(std::string_view bytes) {
  if (fd_ < 0) return Fail("not connected", 0);
  IoWait plain;
  IoWait& wait = wait_ ? *wait_ : plain;
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // The socket stays non-blocking: a display that stops reading
        // holds the send no longer than a connection may take.
        const IoWait::Result r = wait.Wait(fd_, POLLOUT, timeout_ms_);
        if (r != IoWait::kReady) return WaitFailed(r, "send");
        continue;
      }
      return Fail("send", errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace hollmere
