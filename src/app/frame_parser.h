// Reads the display link's byte stream back into frames: STX, two decimal
// digits, 24 characters (four fields of six), ETX. Bytes that do not form a
// frame are skipped and reported as runs. Used by the display emulator.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace hollmere {

inline constexpr size_t kFrameSize = 28;
inline constexpr size_t kFieldSize = 6;

struct DisplayFrame {
  int line = 0;  // 0..99, as the two digits say
  std::array<std::string, 4> fields;
};

// A run of bytes that formed no frame: its length and its first bytes.
struct SkippedRun {
  size_t length = 0;
  std::string first_bytes;  // at most kPreviewSize bytes
  static constexpr size_t kPreviewSize = 16;
};

class FrameParser {
 public:
  struct Sink {
    std::function<void(const DisplayFrame&)> frame;
    std::function<void(const SkippedRun&)> skipped;
  };

  // Consumes bytes as they arrive, in pieces of any size; holds at most one
  // partial frame between calls, whatever the input.
  void Feed(std::string_view bytes, const Sink& sink);
  // The stream has ended: a partial frame left over is a skipped run.
  void Finish(const Sink& sink);

 private:
  void Skip(char byte, const Sink& sink);
  void FlushSkipped(const Sink& sink);
  void Scan(const Sink& sink);

  std::string pending_;  // from an STX on, shorter than a frame
  SkippedRun run_;
};

}  // namespace hollmere
