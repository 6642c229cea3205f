// hollmere-display: stands in for the networked text display.
//
//   hollmere-display [ADDRESS:PORT]     (default 127.0.0.1:2323)
//
// Listens on the address, takes one connection after another, reads the
// frames each one carries and, when it closes, redraws the board as the
// display would show it: every line number received so far with its four
// six-character fields, plus one line per run of bytes that formed no frame.
// Port 0 picks a free port; the first line printed names the one in use.
// Ctrl-C (or SIGTERM) stops it.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/frame_parser.h"
#include "xls/base/text.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

constexpr int kPollMs = 200;  // how often a blocked wait looks at g_stop

struct Board {
  std::map<int, std::array<std::string, 4>> lines;
  std::vector<std::string> skipped;  // this connection's skipped runs, as text
  int frames = 0;
};

// Field bytes are the display's 8-bit code page; the terminal wants UTF-8,
// and control bytes must not reach it.
std::string Printable(const std::string& bytes) {
  std::string clean;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    clean += (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  return xls::AnsiToUtf8(clean);
}

std::string DescribeRun(const hollmere::SkippedRun& run) {
  std::string text = "skipped " + std::to_string(run.length) + (run.length == 1 ? " byte:" : " bytes:");
  char hex[8];
  for (char c : run.first_bytes) {
    std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
    text += hex;
  }
  if (run.length > run.first_bytes.size()) text += " ...";
  return text;
}

void Draw(const Board& board, int connection, const std::string& peer) {
  if (isatty(STDOUT_FILENO)) std::fputs("\033[H\033[2J", stdout);
  std::printf("connection %d from %s: %d frame%s\n", connection, peer.c_str(), board.frames,
              board.frames == 1 ? "" : "s");
  for (const auto& [line, fields] : board.lines) {
    std::printf("%02d |", line);
    for (const std::string& f : fields) std::printf("%s|", Printable(f).c_str());
    std::printf("\n");
  }
  for (const std::string& s : board.skipped) std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}

std::string PeerName(const sockaddr_storage& addr) {
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), sizeof addr, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  return std::string(host) + ":" + port;
}

// Waits until fd is readable; false when asked to stop.
bool WaitReadable(int fd) {
  while (!g_stop) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, kPollMs);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

void Serve(int client, Board& board) {
  hollmere::FrameParser parser;
  hollmere::FrameParser::Sink sink;
  sink.frame = [&](const hollmere::DisplayFrame& f) {
    board.lines[f.line] = f.fields;
    ++board.frames;
  };
  sink.skipped = [&](const hollmere::SkippedRun& run) { board.skipped.push_back(DescribeRun(run)); };
  char buf[4096];
  while (WaitReadable(client)) {
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    parser.Feed(std::string_view(buf, static_cast<size_t>(n)), sink);
  }
  parser.Finish(sink);
}

bool SplitAddress(const std::string& arg, std::string& host, std::string& port) {
  const size_t colon = arg.rfind(':');
  if (colon == std::string::npos || colon + 1 == arg.size()) return false;
  host = arg.substr(0, colon);
  port = arg.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return !host.empty() && ec == std::errc() && end == port.data() + port.size() && value <= 65535;
}

int Listen(const std::string& host, const std::string& port, std::string& bound) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list); rc != 0) {
    std::fprintf(stderr, "hollmere-display: cannot resolve %s: %s\n", host.c_str(), gai_strerror(rc));
    return -1;
  }
  int fd = -1;
  for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, 8) != 0) {
      std::fprintf(stderr, "hollmere-display: cannot listen on %s:%s: %s\n", host.c_str(), port.c_str(),
                   std::strerror(errno));
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  if (fd >= 0) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    bound = PeerName(addr);
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1", port = "2323";
  if (argc > 2 || (argc == 2 && !SplitAddress(argv[1], host, port))) {
    std::fprintf(stderr, "usage: hollmere-display [ADDRESS:PORT]   (default 127.0.0.1:2323)\n");
    return 2;
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string bound;
  const int listener = Listen(host, port, bound);
  if (listener < 0) return 1;
  std::printf("hollmere-display listening on %s\n", bound.c_str());
  std::fflush(stdout);

  Board board;
  int connections = 0;
  while (WaitReadable(listener)) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int client = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (client < 0) continue;
    board.frames = 0;
    board.skipped.clear();
    Serve(client, board);
    ::close(client);
    Draw(board, ++connections, PeerName(peer));
  }
  ::close(listener);
  std::printf("hollmere-display stopped\n");
  return 0;
}
