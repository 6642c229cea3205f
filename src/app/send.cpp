#include "app/send.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/tcp_link.h"

namespace hollmere {

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

std::string Spaces(int64_t count) { return std::string(count > 0 ? static_cast<size_t>(count) : 0, ' '); }

}  // namespace

std::string FormatField(std::string_view text, int32_t alignment, int field_width) {
  if (text.empty()) text = " ";
  // The padding counts use the length before cutting: a text longer than
  // the field gets no spaces and becomes exactly its first characters.
  const int64_t len = static_cast<int64_t>(text.size());
  const int64_t width = field_width;
  std::string t(text.substr(0, static_cast<size_t>(std::max(field_width, 0))));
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
  for (int n = 1; n <= lines; ++n) {
    std::string fields;
    for (int c = 1; c <= kColumns; ++c)
      fields += FormatField(snapshot.CellText(sheet, n, c), snapshot.CellAlignment(sheet, n, c), field_width);
    frames.push_back(BuildFrame(n, fields));
  }
  return frames;
}

DisplayAddress ParseDisplayAddress(std::string_view text) {
  text = Trim(text);
  DisplayAddress address;
  address.host = std::string(text);
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return address;
  const std::string_view digits = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535)
    return address;
  std::string_view host = Trim(text.substr(0, colon));
  // An IPv6 literal takes its port only in brackets ("[::1]:2323"), so that
  // a bare "::1" stays a host on port 23.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return address;
  }
  address.host = std::string(host);
  address.port = static_cast<uint16_t>(port);
  return address;
}

DisplayTransmitter::DisplayTransmitter(WindowPort& window, const DisplaySnapshot& snapshot,
                                       int connect_timeout_ms)
    : window_(window), snapshot_(snapshot), connect_timeout_ms_(connect_timeout_ms) {}

std::string SendPlace(const DisplaySnapshot& snapshot, int sheet, const DisplayAddress& address) {
  std::string place = "sheet ";
  const std::string name = sheet >= 1 && sheet <= kMaxSheets ? snapshot.SheetName(sheet) : std::string();
  place += name.empty() ? std::to_string(sheet) : "'" + name + "'";
  if (address.host.empty()) return place + ", no display address";
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return place + " to " + (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
         std::to_string(address.port);
}

void DisplayTransmitter::SendSheet(int sheet) {
  FieldWidth = 6;
  window_.ShowSendStatus("Sending Data...",
                         SendPlace(snapshot_, sheet, ParseDisplayAddress(window_.HostText())));
  window_.ProcessMessages();

  // The address is taken after the message pass, which may have changed it.
  const DisplayAddress address = ParseDisplayAddress(window_.HostText());
  const std::string place = SendPlace(snapshot_, sheet, address);
  const std::vector<std::string> frames = BuildSheetFrames(snapshot_, sheet, FieldWidth);
  TcpConnection connection;
  bool ok = connection.Connect(address.host, address.port, connect_timeout_ms_);
  for (size_t i = 0; ok && i < frames.size(); ++i) ok = connection.WriteAll(frames[i]);
  const std::string why = connection.Error();
  connection.Close();
  if (ok) {
    window_.ShowSendStatus("Sending Data Complete.", place);
  } else {
    window_.ShowSendStatus("Error sending data. Check IP.", why.empty() ? place : place + ": " + why);
  }
}

}  // namespace hollmere
