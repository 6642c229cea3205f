/*
 * Tests that a byte stream is split into 28-byte display frames and runs of skipped bytes, in
 * stream order. Most tests feed a parser through a Recorder, which turns both sink callbacks into
 * one list of strings, so that order and content are compared together. Each parser gets its input
 * through Feed and then one Finish, which makes it report what is still pending at the end.
 */
#include "app/frame_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using hollmere::DisplayFrame;
using hollmere::FrameParser;
using hollmere::SkippedRun;

// What the parser reported, as text: "01:|f1|f2|f3|f4|" per frame and
// "skip N" per skipped run.
struct Recorder {
  std::vector<std::string> events;
  // The callbacks capture this, so the Recorder must stay in place and outlive every use of the
  // sink it returned.
  FrameParser::Sink Sink() {
    FrameParser::Sink sink;
    sink.frame = [this](const DisplayFrame& f) {
      std::string e = (f.line < 10 ? "0" : "") + std::to_string(f.line) + ":|";
      for (const auto& field : f.fields) e += field + "|";
      events.push_back(e);
    };
    sink.skipped = [this](const SkippedRun& r) { events.push_back("skip " + std::to_string(r.length)); };
    return sink;
  }
};

// STX is a literal of its own because a hex escape takes every hex digit after it: "\x0201" would
// be one character.
const std::string kFrame1 =
    "\x02"
    "01"
    " TEAM "
    "    12"
    "      "
    "ABCDEF"
    "\x03";
const std::string kFrame2 =
    "\x02"
    "02"
    "aaaaaa"
    "bbbbbb"
    "cccccc"
    "dddddd"
    "\x03";
const std::string kEvent1 = "01:| TEAM |    12|      |ABCDEF|";
const std::string kEvent2 = "02:|aaaaaa|bbbbbb|cccccc|dddddd|";

std::vector<std::string> Parse(const std::string& bytes) {
  Recorder rec;
  FrameParser parser;
  const auto sink = rec.Sink();
  parser.Feed(bytes, sink);
  parser.Finish(sink);
  return rec.events;
}

// Both damaged frames hold no second STX, so all 28 bytes (1 + 2 + 4 * 6 + 1) are skipped in one
// run.
TEST(FrameParser, FramesAndSkippedRuns) {
  std::string bad_etx = kFrame2;
  bad_etx.back() = 'X';
  std::string bad_digit = kFrame2;
  bad_digit[2] = 'a';
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"two frames", kFrame1 + kFrame2, {kEvent1, kEvent2}},
      {"garbage before", "xyz" + kFrame1, {"skip 3", kEvent1}},
      {"garbage between and after", kFrame1 + "\r\n" + kFrame2 + "!", {kEvent1, "skip 2", kEvent2, "skip 1"}},
      // A broken frame costs its bytes up to the next STX that starts a frame.
      {"wrong ETX", bad_etx + kFrame1, {"skip 28", kEvent1}},
      {"letter in the line number", bad_digit + kFrame1, {"skip 28", kEvent1}},
      {"cut short", kFrame1 + kFrame2.substr(0, 10), {kEvent1, "skip 10"}},
      {"lone STX", "\x02", {"skip 1"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.events) << c.what;
}

// The STX and "9" before kFrame2 start a frame that breaks at the next STX, so some piece sizes
// split the stream inside a false start.
TEST(FrameParser, PiecesOfAnySizeGiveTheSameResult) {
  const std::string stream = "zz" + kFrame1 +
                             "\x02"
                             "9" +
                             kFrame2 + kFrame1;
  const auto whole = Parse(stream);
  for (size_t piece = 1; piece <= stream.size(); ++piece) {
    Recorder rec;
    FrameParser parser;
    const auto sink = rec.Sink();
    for (size_t at = 0; at < stream.size(); at += piece) parser.Feed(stream.substr(at, piece), sink);
    parser.Finish(sink);
    EXPECT_EQ(rec.events, whole) << "piece " << piece;
  }
}

// The fixed seed gives the same bytes on every run. STX, ETX and digits are made frequent to
// produce near-frames, and a whole frame is mixed in now and then. Every byte must be counted
// once: two frames and 10 skipped bytes mean 66 bytes of input.
TEST(FrameParser, RandomBytesAreAccountedFor) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const int n = static_cast<int>(rng() % 400);
    for (int i = 0; i < n; ++i) {
      const unsigned r = rng() % 8;
      bytes += r == 0   ? '\x02'
               : r == 1 ? '\x03'
               : r == 2 ? static_cast<char>('0' + rng() % 10)
                        : static_cast<char>(rng());
      if (rng() % 50 == 0) bytes += kFrame1;
    }
    size_t frames = 0, skipped = 0;
    FrameParser parser;
    FrameParser::Sink sink;
    sink.frame = [&](const DisplayFrame&) { ++frames; };
    sink.skipped = [&](const SkippedRun& r) { skipped += r.length; };
    parser.Feed(bytes, sink);
    parser.Finish(sink);
    EXPECT_EQ(frames * hollmere::kFrameSize + skipped, bytes.size());
  }
}

// 10000 bytes split as 4096 + 4096 + 1808, the last run being the remainder.
TEST(FrameParser, EndlessGarbageIsReportedInBoundedRuns) {
  const auto events = Parse(std::string(10000, 'x'));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "skip 4096");
  EXPECT_EQ(events[2], "skip 1808");
}

}  // namespace
