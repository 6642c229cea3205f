// Display transmission: one sheet of the snapshot as framed lines over TCP.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/scheduler.h"
#include "app/snapshot.h"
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

// Edit1's text: blanks and control characters around it removed; a final
// ":<port>" (1..65535) selects the port, otherwise the port is 23 and the
// whole text is the host.
struct DisplayAddress {
  std::string host;
  uint16_t port = kDisplayPort;
};
DisplayAddress ParseDisplayAddress(std::string_view text);

// Where a send goes, for the log: "sheet 'Scores' to 127.0.0.1:2323" (the
// sheet's number when it has no name; an IPv6 host in brackets).
std::string SendPlace(const DisplaySnapshot& snapshot, int sheet, const DisplayAddress& address);

class DisplayTransmitter : public SheetSender {
 public:
  // window and snapshot must outlive the transmitter.
  DisplayTransmitter(WindowPort& window, const DisplaySnapshot& snapshot,
                     int connect_timeout_ms = kConnectTimeoutMs);

  // Connects, writes the sheet's frames and disconnects; any failure ends
  // the send with "Error sending data. Check IP." and the connection closed.
  void SendSheet(int sheet) override;

  int FieldWidth = 6;

 private:
  WindowPort& window_;
  const DisplaySnapshot& snapshot_;
  int connect_timeout_ms_;
};

}  // namespace hollmere
