// Feeds arbitrary bytes to the display emulator's frame parser in pieces
// whose sizes the input picks; every byte must end up in a frame or in a
// skipped run, and none twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/frame_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = data[0] % 31 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t accounted = 0;
  hollmere::FrameParser parser;
  const hollmere::FrameParser::Sink sink{
      [&](const hollmere::DisplayFrame&) { accounted += hollmere::kFrameSize; },
      [&](const hollmere::SkippedRun& run) { accounted += run.length; }};
  for (size_t i = 0; i < bytes.size(); i += piece) parser.Feed(bytes.substr(i, piece), sink);
  parser.Finish(sink);
  if (accounted != bytes.size()) std::abort();
  return 0;
}
