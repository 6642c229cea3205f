/*
 * Turns one sheet of the snapshot into framed lines and writes them to the display over a TCP
 * connection opened for that one send. The window's address text is parsed, each line becomes a
 * frame of padded fields, blank frames follow if the option asks for them, and the frames are
 * written in line order until one fails. A bad address travels as text in the parsed result, so it
 * ends in the same status call as a failed connection. Two line counts live on between sends and
 * decide how far blanking reaches.
 */
#include "app/send.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/tcp_link.h"

namespace hollmere {

namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
// blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

bool IsIpv6Literal(std::string_view text) {
  // inet_pton wants a zero-terminated string, hence the copy. It takes the bare address only, so
  // callers remove the brackets first.
  in6_addr a{};
  return ::inet_pton(AF_INET6, std::string(text).c_str(), &a) == 1;
}

// Why `host` is neither a dotted IPv4 address nor a host name ("" if it is
// one). Digits and dots alone must make a full dotted address: the resolver
// would read "10.1" as 10.0.0.1.
std::string HostNameProblem(std::string_view host) {
  const std::string quoted = "'" + std::string(host) + "'";
  if (host.find_first_not_of("0123456789.") == std::string_view::npos) {
    in_addr a{};
    if (::inet_pton(AF_INET, std::string(host).c_str(), &a) == 1) return "";
    return quoted + " is not an IPv4 address";
  }
  std::string_view name = host;
  // One final dot marks a fully qualified name. Left in place, it would give the loop below an
  // empty last label.
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  if (name.size() > 253) return quoted + " is too long for a host name";
  // The bound includes name.size() so that a dot at the very end is seen: "a.." has lost one dot
  // above, "a" passes, start becomes 2, and the empty label there is refused.
  for (size_t start = 0; start <= name.size();) {
    size_t dot = name.find('.', start);
    if (dot == std::string_view::npos) dot = name.size();
    const std::string_view label = name.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return quoted + " is not a host name";
    for (char c : label) {
      const bool ok =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!ok) return quoted + " is not a host name";
    }
    start = dot + 1;
  }
  return "";
}

// A text longer than its field gives a negative count, which as a size_t would ask for an enormous
// string.
std::string Spaces(int64_t count) { return std::string(count > 0 ? static_cast<size_t>(count) : 0, ' '); }

}  // namespace

std::string FormatField(std::string_view text, int32_t alignment, int field_width) {
  if (text.empty()) text = " ";
  // The padding counts use the length before cutting: a text longer than
  // the field gets no spaces and becomes exactly its first characters.
  const int64_t len = static_cast<int64_t>(text.size());
  const int64_t width = field_width;
  std::string t(text.substr(0, static_cast<size_t>(std::max(field_width, 0))));
  // Width 6 and "abc": d = 3 - 1 = 2, so one space goes before the text and two after. For a text
  // longer than the field neither count is positive.
  const int64_t d = width / 2 - len / 2;
  switch (alignment) {
    case kAlignLeft:
      return t + Spaces(width - len);
    case kAlignCenter:
      return Spaces(width - d - len) + t + Spaces(d);
    default:
      return Spaces(width - len) + t;
  }
}

std::string BuildFrame(int line, std::string_view fields) {
  char number[16];
  // The precision pads with zeros, 7 to "07", and the buffer has room for any 32-bit number.
  std::snprintf(number, sizeof number, "%2.2d", line);
  std::string frame;
  frame.reserve(fields.size() + 16);
  frame += kStx;
  frame += number;
  frame += fields;
  frame += kEtx;
  return frame;
}

std::vector<std::string> BuildSheetFrames(const DisplaySnapshot& snapshot, int sheet, int field_width) {
  std::vector<std::string> frames;
  if (sheet < 1 || sheet > kMaxSheets) return frames;
  const int lines = std::min<int32_t>(snapshot.LineCount(sheet), kMaxLines);
  // Frame i holds line i + 1 with no gaps; AppendBlankFrames numbers its lines from the vector's
  // size and relies on this.
  for (int n = 1; n <= lines; ++n) {
    std::string fields;
    for (int c = 1; c <= kColumns; ++c)
      fields += FormatField(snapshot.CellText(sheet, n, c), snapshot.CellAlignment(sheet, n, c), field_width);
    frames.push_back(BuildFrame(n, fields));
  }
  return frames;
}

void AppendBlankFrames(std::vector<std::string>& frames, int up_to, int field_width) {
  const std::string blank = FormatField("", kAlignLeft, field_width);
  std::string fields;
  for (int c = 1; c <= kColumns; ++c) fields += blank;
  for (int n = static_cast<int>(frames.size()) + 1; n <= std::min(up_to, kMaxLines); ++n)
    frames.push_back(BuildFrame(n, fields));
}

// The host is assigned last, so every error return leaves it empty and the port at its default.
DisplayAddress ParseDisplayAddress(std::string_view text) {
  text = Trim(text);
  DisplayAddress address;
  if (text.empty()) {
    address.error = "no display address";
    return address;
  }
  std::string_view host = text;
  std::string_view port;
  bool has_port = false;
  if (text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) {
      address.error = "'" + std::string(text) + "' has no closing ']'";
      return address;
    }
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        address.error = "'" + std::string(rest) + "' after ']' is no ':port'";
        return address;
      }
      port = rest.substr(1);
      has_port = true;
    }
    if (!IsIpv6Literal(host)) {
      address.error = "'" + std::string(host) + "' is not an IPv6 address";
      return address;
    }
  } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    // A second colon separates an IPv6 literal from "host:port", since neither a host name nor a
    // port can contain one.
    if (text.find(':', colon + 1) != std::string_view::npos) {
      // More than one colon: a bare IPv6 literal, which keeps port 23.
      if (!IsIpv6Literal(text)) {
        address.error = "'" + std::string(text) + "' is not an IPv6 address (with a port: [address]:port)";
        return address;
      }
    } else {
      // Only the host side is trimmed: "panel :2323" is accepted, while "panel: 2323" fails as a
      // port.
      host = Trim(text.substr(0, colon));
      port = text.substr(colon + 1);
      has_port = true;
    }
    if (has_port) {
      if (host.empty()) {
        address.error = "no host before ':'";
        return address;
      }
      if (const std::string why = HostNameProblem(host); !why.empty()) {
        address.error = why;
        return address;
      }
    }
  } else if (const std::string why = HostNameProblem(host); !why.empty()) {
    address.error = why;
    return address;
  }
  if (has_port) {
    unsigned value = 0;
    // from_chars takes no blanks or sign here and stops at the first other character, so "23a"
    // ends early. 70000 still fits the unsigned and is caught by the range test. "panel:" is an
    // error and does not fall back to port 23.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
      address.error = "port '" + std::string(port) + "' is not a number from 1 to 65535";
      return address;
    }
    address.port = static_cast<uint16_t>(value);
  }
  address.host = std::string(host);
  return address;
}

DisplayTransmitter::DisplayTransmitter(WindowPort& window, const DisplaySnapshot& snapshot,
                                       int connect_timeout_ms, IoWait* wait)
    : window_(window), snapshot_(snapshot), connect_timeout_ms_(connect_timeout_ms), wait_(wait) {}

std::string SendPlace(const DisplaySnapshot& snapshot, int sheet, const DisplayAddress& address) {
  std::string place = "sheet ";
  const std::string name = sheet >= 1 && sheet <= kMaxSheets ? snapshot.SheetName(sheet) : std::string();
  place += name.empty() ? std::to_string(sheet) : "'" + name + "'";
  if (!address.error.empty()) return place + ", " + address.error;
  // Only an IPv6 literal can hold a colon once parsing has succeeded, so this restores the
  // brackets that parsing removed.
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return place + " to " + (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
         std::to_string(address.port);
}

void DisplayTransmitter::SnapshotReplaced() { most_lines_sent_ = last_sheet_lines_; }

void DisplayTransmitter::SendSheet(int sheet) {
  FieldWidth = 6;
  window_.ShowSendStatus("Sending Data...",
                         SendPlace(snapshot_, sheet, ParseDisplayAddress(window_.HostText())));
  window_.ProcessMessages();

  // The address is taken after the message pass, which may have changed it.
  const DisplayAddress address = ParseDisplayAddress(window_.HostText());
  const std::string place = SendPlace(snapshot_, sheet, address);
  // Built after the message pass, like the place, and complete before connecting: later changes to
  // the snapshot do not reach this send.
  std::vector<std::string> frames = BuildSheetFrames(snapshot_, sheet, FieldWidth);
  // Counted whether or not the send gets through: a display that took part
  // of a sheet may hold its lines.
  const int own_lines = static_cast<int>(frames.size());
  most_lines_sent_ = std::max(most_lines_sent_, own_lines);
  last_sheet_lines_ = own_lines;
  if (window_.Options().blank_unused_lines) AppendBlankFrames(frames, most_lines_sent_, FieldWidth);
  if (!address.error.empty()) {
    window_.ShowSendStatus(kSendErrorText, place);  // nothing to look up or connect to
    return;
  }
  TcpConnection connection(wait_);
  bool ok = connection.Connect(address.host, address.port, connect_timeout_ms_);
  for (size_t i = 0; ok && i < frames.size(); ++i) ok = connection.WriteAll(frames[i]);
  // Fetched before Close, so that closing cannot affect the reason shown.
  const std::string why = connection.Error();
  connection.Close();
  if (ok) {
    window_.ShowSendStatus("Sending Data Complete.", place);
  } else {
    window_.ShowSendStatus(kSendErrorText, why.empty() ? place : place + ": " + why);
  }
}

}  // namespace hollmere
