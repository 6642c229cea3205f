// `xlsdump frames FILE`: the window's own poll over FILE, then the frames
// that each sheet's send would write, without a window or a display.
#include "frames.h"

#include <cstdio>
#include <string>

#include "app/board.h"
#include "app/poll.h"
#include "app/scheduler.h"
#include "app/send.h"
#include "app/snapshot.h"
#include "app/window_port.h"

namespace {

// A window with nothing on screen: it holds the file name and remembers the
// last status text of the poll.
class HeadlessWindow : public hollmere::WindowPort {
 public:
  // The status is printed with the frames; nothing is logged.
  HeadlessWindow(std::string file_name, bool as_formatted)
      : file_name_(std::move(file_name)), as_formatted_(as_formatted) {
    SetStatusLog(nullptr);
  }

  std::string FileNameText() const override { return file_name_; }
  std::string PollRateText() const override { return "20"; }
  std::string HostText() const override { return ""; }
  void SetFileNameText(const std::string& text) override { file_name_ = text; }
  void SetPollRateValue(int32_t) override {}
  void SetHostText(const std::string&) override {}
  bool AsFormatted() const override { return as_formatted_; }
  void SetStatus(int panel, const std::string& text) override {
    if (panel == hollmere::kPanelStatus) status_ = text;
  }
  void SetTimer1Enabled(bool) override {}
  void SetButton1Enabled(bool) override {}
  std::string Button2Caption() const override { return "Pause"; }
  void SetButton2Caption(const std::string&) override {}
  void ProcessMessages() override {}

  const std::string& Status() const { return status_; }

 private:
  std::string file_name_;
  bool as_formatted_;
  std::string status_;
};

class NoSend : public hollmere::SheetSender {
 public:
  void SendSheet(int) override {}
};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace

int DumpFrames(const std::string& file, bool board, bool as_formatted, int32_t code_page) {
  HeadlessWindow window(file, as_formatted);
  hollmere::FeedOptions options;
  options.code_page = code_page;
  window.SetOptions(options);
  // The snapshot is large (255 x 99 x 4 texts): keep it off the stack.
  auto snapshot = std::make_unique<hollmere::DisplaySnapshot>();
  std::unique_ptr<hollmere::Poller> poller = hollmere::MakeWorkbookPoller();
  NoSend no_send;
  hollmere::PollScheduler scheduler(window, *snapshot, *poller, no_send);
  scheduler.PollWorkbook();

  // The sheets the scheduler would cycle over after this poll.
  const int sheets = snapshot->HasSheets() ? snapshot->SheetCount : 0;
  for (int s = 1; s <= sheets; ++s) {
    if (board) {
      // As the preview shows the sheet when it has just been sent.
      for (const std::string& line : hollmere::FormatBoard(*snapshot, s, snapshot->DisplaySeconds(s)))
        std::printf("%s\n", line.c_str());
      continue;
    }
    std::printf("sheet %d %d %d %d\n", s, snapshot->D1Value(s), snapshot->LineCount(s),
                snapshot->DisplaySeconds(s));
    // The same frames SendSheet writes, with the width it sets.
    for (const std::string& frame : hollmere::BuildSheetFrames(*snapshot, s, 6)) {
      std::printf("%s\n", Hex(frame).c_str());
    }
  }
  std::printf("status %s\n", window.Status().c_str());
  return window.Status() == "Poll Complete." ? 0 : 1;
}
