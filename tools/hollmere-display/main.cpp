// hollmere-display: stands in for the networked text display.
//
//   hollmere-display [--code-page N] [--keep-lines | --no-keep-lines] [ADDRESS:PORT]
//                                       (default 127.0.0.1:2323; IPv6 as [::1]:PORT)
//
// Listens on the address, takes one connection after another, reads the
// frames each one carries and, when it closes, redraws the board as the
// display would show it, stamped with the local time: every line number it
// holds (received so far, or with --no-keep-lines in this connection) with
// its four six-character fields read in the display's code page, plus one
// line per run of bytes that formed no frame.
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
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/display_codepage.h"
#include "app/frame_parser.h"
#include "app/tool_args.h"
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
std::string Printable(const std::string& bytes, const hollmere::DisplayCodePage& code_page) {
  std::string clean;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    clean += (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  return code_page.ToUtf8(clean);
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

// The local time, as the board's stamp.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "?";
  if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void Draw(const Board& board, int connection, const std::string& peer,
          const hollmere::DisplayCodePage& code_page) {
  if (isatty(STDOUT_FILENO)) std::fputs("\033[H\033[2J", stdout);
  std::printf("connection %d from %s: %d frame%s at %s\n", connection, peer.c_str(), board.frames,
              board.frames == 1 ? "" : "s", Now().c_str());
  for (const auto& [line, fields] : board.lines) {
    std::printf("%02d |", line);
    for (const std::string& f : fields) std::printf("%s|", Printable(f, code_page).c_str());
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
  // An IPv6 address in brackets, so that its port stays apart.
  if (addr.ss_family == AF_INET6) return "[" + std::string(host) + "]:" + port;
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

// Splits HOST:PORT or [IPV6]:PORT. Returns "" when it is fine, else what
// is wrong with it.
std::string SplitAddress(const std::string& arg, std::string& host, std::string& port) {
  if (!arg.empty() && arg.front() == '[') {
    const size_t close = arg.find(']');
    if (close == std::string::npos) return "'[' without its ']'";
    if (close + 1 >= arg.size() || arg[close + 1] != ':') return "expected ':PORT' after ']'";
    host = arg.substr(1, close - 1);
    port = arg.substr(close + 2);
  } else {
    const size_t colon = arg.rfind(':');
    if (colon == std::string::npos) return "expected HOST:PORT";
    host = arg.substr(0, colon);
    port = arg.substr(colon + 1);
    if (host.find(':') != std::string::npos) return "an IPv6 address goes in brackets: [ADDRESS]:PORT";
  }
  if (host.empty()) return "no host before the port";
  if (port.empty()) return "no port after ':'";
  unsigned long value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (end != port.data() + port.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return "port '" + port + "' is not a number";
  if (ec == std::errc::result_out_of_range || value > 65535)
    return "port " + port + " out of range (0-65535)";
  return "";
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

constexpr char kProgram[] = "hollmere-display";

// The whole manual: --help prints it, and the man page is made from it.
constexpr char kHelp[] =
    "Usage: hollmere-display [--code-page N] [--keep-lines | --no-keep-lines] [ADDRESS:PORT]\n"
    "  or:  hollmere-display --help | --version\n"
    "\n"
    "Stands in for the networked text display: listens on ADDRESS:PORT (default\n"
    "127.0.0.1:2323), takes one connection after another, reads the frames each one carries\n"
    "and, when it closes, prints the board as the display would show it.\n"
    "\n"
    "ADDRESS is an IPv4 address, a host name, or an IPv6 address in brackets ([::1]:2323).\n"
    "Port 0 picks a free port. The first line printed names the address in use:\n"
    "  hollmere-display listening on ADDRESS:PORT\n"
    "Each board starts with a line stamped with the local time:\n"
    "  connection N from PEER: COUNT frames at YYYY-MM-DD HH:MM:SS\n"
    "then one line for every display line it holds (see --keep-lines), its number and its four\n"
    "six-character fields (NN |F1|F2|F3|F4|), and one line for each run of bytes of that\n"
    "connection that formed no frame (skipped N bytes: the first bytes in hexadecimal).\n"
    "Ctrl-C or SIGTERM stops it.\n"
    "\n"
    "Options:\n"
    "  --code-page N     read the fields' bytes in the 8-bit code page N (default 1252), as a\n"
    "                    display built for that character set does; the feeder's --code-page\n"
    "                    must match\n"
    "  --keep-lines      keep the lines of earlier connections that a new one does not send,\n"
    "                    as a display that holds what it was sent does (the default)\n"
    "  --no-keep-lines   show each connection's lines alone, as a display that clears itself\n"
    "                    before each sheet does\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  stopped by Ctrl-C or SIGTERM\n"
    "  1  the address cannot be resolved or listened on\n"
    "  2  usage error: unknown option, a bad address, an extra argument\n";

int UsageError(const std::string& what) { return hollmere::ToolUsageError(kProgram, what); }

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1", port = "2323";
  const hollmere::ToolArgs args =
      hollmere::ParseToolArgs(argc, argv, {"--keep-lines", "--no-keep-lines"}, {"--code-page"});
  if (const int done = hollmere::FinishToolArgs(args, kProgram, kHelp); done >= 0) return done;
  // The last of the two flags wins, as on most command lines.
  bool keep_lines = true;
  for (const std::string& flag : args.flags) keep_lines = flag == "--keep-lines";
  std::optional<hollmere::DisplayCodePage> code_page = hollmere::DisplayCodePage::Windows1252();
  if (const std::optional<std::string> page = args.Value("--code-page")) {
    int32_t number = 0;
    const auto [end, ec] = std::from_chars(page->data(), page->data() + page->size(), number);
    code_page = ec == std::errc() && end == page->data() + page->size() && !page->empty()
                    ? hollmere::DisplayCodePage::Open(number)
                    : std::nullopt;
    if (!code_page) return UsageError("--code-page '" + *page + "' is not an 8-bit code page this knows");
  }
  const std::vector<std::string>& operands = args.operands;
  if (operands.size() > 1) return UsageError("unexpected argument '" + operands[1] + "'");
  if (operands.size() == 1) {
    const std::string wrong = SplitAddress(operands[0], host, port);
    if (!wrong.empty()) return UsageError("bad address '" + operands[0] + "': " + wrong);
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
    if (!keep_lines) board.lines.clear();
    Serve(client, board);
    ::close(client);
    Draw(board, ++connections, PeerName(peer), *code_page);
  }
  ::close(listener);
  std::printf("hollmere-display stopped\n");
  return 0;
}
