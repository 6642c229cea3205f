#include "app/frame_parser.h"

#include <algorithm>

namespace hollmere {

namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A frame at the start of `bytes` (which holds at least kFrameSize bytes).
bool IsFrame(std::string_view bytes) {
  return bytes[0] == kStx && IsDigit(bytes[1]) && IsDigit(bytes[2]) && bytes[kFrameSize - 1] == kEtx;
}

}  // namespace

void FrameParser::Skip(char byte, const Sink& sink) {
  // A run is reported when it gets long, so that an endless stream of
  // garbage costs bounded memory and still shows up.
  if (run_.length >= 4096) FlushSkipped(sink);
  if (run_.first_bytes.size() < SkippedRun::kPreviewSize) run_.first_bytes += byte;
  ++run_.length;
}

void FrameParser::FlushSkipped(const Sink& sink) {
  if (run_.length == 0) return;
  if (sink.skipped) sink.skipped(run_);
  run_ = SkippedRun{};
}

void FrameParser::Scan(const Sink& sink) {
  size_t pos = 0;
  while (pos < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(pos);
    if (rest[0] != kStx) {
      Skip(rest[0], sink);
      ++pos;
      continue;
    }
    if (rest.size() < kFrameSize) break;  // wait for the rest of it
    if (!IsFrame(rest)) {
      // Not a frame after all: drop this STX and look for the next one.
      Skip(rest[0], sink);
      ++pos;
      continue;
    }
    FlushSkipped(sink);
    DisplayFrame frame;
    frame.line = (rest[1] - '0') * 10 + (rest[2] - '0');
    for (size_t f = 0; f < frame.fields.size(); ++f)
      frame.fields[f] = std::string(rest.substr(3 + f * kFieldSize, kFieldSize));
    if (sink.frame) sink.frame(frame);
    pos += kFrameSize;
  }
  pending_.erase(0, pos);
}

void FrameParser::Feed(std::string_view bytes, const Sink& sink) {
  // Only the partial frame is kept between pieces, so append in slices no
  // longer than a frame and scan after each.
  while (!bytes.empty()) {
    const size_t take = std::min(bytes.size(), kFrameSize);
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    Scan(sink);
  }
}

void FrameParser::Finish(const Sink& sink) {
  for (char c : pending_) Skip(c, sink);
  pending_.clear();
  FlushSkipped(sink);
}

}  // namespace hollmere
