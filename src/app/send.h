// Display transmission: one sheet of the snapshot as framed lines over TCP.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/scheduler.h"
#include "app/snapshot.h"
#include "app/tcp_link.h"
#include "app/window_port.h"

namespace hollmere {

inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';
inline constexpr uint16_t kDisplayPort = 23;
inline constexpr int kConnectTimeoutMs = 3000;

// One field: the text padded to exactly `field_width` bytes by its
// alignment (left: text first; centre: the odd space after; anything else,
// general included: spaces first), or cut to its first `field_width` bytes.
// An empty text pads a single space, so an empty cell is all spaces.
std::string FormatField(std::string_view text, int32_t alignment, int field_width);

// STX, the line number as two digits ("01"; wider from 100 on), the fields, ETX.
std::string BuildFrame(int line, std::string_view fields);

// The frames of one sheet, lines 1..LineCount (at most the 99 the snapshot
// holds; none for a count of 0 or less or a sheet outside 1..255).
std::vector<std::string> BuildSheetFrames(const DisplaySnapshot& snapshot, int sheet, int field_width);

// Appends blank lines (every field all spaces) after the frames, up to line
// `up_to` (at most 99).
void AppendBlankFrames(std::vector<std::string>& frames, int up_to, int field_width);

// Edit1's text: blanks and control characters around it removed; a final
// ":<port>" selects the port, otherwise the port is 23. An IPv6 literal
// takes a port only in brackets ("[::1]:2323"). A text that is no valid
// host (empty, blanks or other characters a host name cannot hold) or no
// valid port (not a number in 1..65535) gives its reason in `error`, so the
// send fails at once instead of asking the resolver about it.
struct DisplayAddress {
  std::string host;
  uint16_t port = kDisplayPort;
  std::string error;  // empty when the address is usable
};
DisplayAddress ParseDisplayAddress(std::string_view text);

inline constexpr char kSendErrorText[] = "Error sending data. Check IP.";

// Where a send goes, for the log: "sheet 'Scores' to 127.0.0.1:2323" (the
// sheet's number when it has no name; an IPv6 host in brackets), or what is
// wrong with the address: "sheet 'Scores', port '23a' is not a number from
// 1 to 65535".
std::string SendPlace(const DisplaySnapshot& snapshot, int sheet, const DisplayAddress& address);

class DisplayTransmitter : public SheetSender {
 public:
  // window, snapshot and wait (nullptr: the plain blocking wait) must
  // outlive the transmitter.
  DisplayTransmitter(WindowPort& window, const DisplaySnapshot& snapshot,
                     int connect_timeout_ms = kConnectTimeoutMs, IoWait* wait = nullptr);

  // Connects, writes the sheet's frames and disconnects; any failure ends
  // the send with "Error sending data. Check IP." (the reason in the log)
  // and the connection closed.
  void SendSheet(int sheet) override;
  // The display still holds the lines of the sheet sent last; the lines of
  // the sheets before it no longer count.
  void SnapshotReplaced() override;

  int FieldWidth = 6;

 private:
  WindowPort& window_;
  const DisplaySnapshot& snapshot_;
  int connect_timeout_ms_;
  IoWait* wait_;
  // For blanking: the largest line count sent since the last poll, and the
  // count of the sheet sent last (its own lines, without blanks).
  int most_lines_sent_ = 0;
  int last_sheet_lines_ = 0;
};

}  // namespace hollmere
