// A window for the core's tests: holds the settings as text, records every
// status text and every change of the timer and the buttons.
#pragma once

#include <string>
#include <vector>

#include "app/window_port.h"

namespace hollmere_test {

class FakeWindow : public hollmere::WindowPort {
 public:
  std::string file_name;
  std::string poll_rate = "20";
  // The display's default address, as a text to store and compare; a test
  // that sends sets a loopback address first.
  std::string host = "192.168.1.201";
  bool as_formatted = false;
  std::string panels[3] = {"Next Poll - 0 minutes", "", ""};
  std::vector<std::string> status_log;   // every panel 1 text, in order
  std::vector<std::string> seconds_log;  // every panel 2 text, in order
  std::string status_tip;                // the status panel's tooltip
  bool timer_enabled = true;
  bool button1_enabled = true;
  std::string button2 = "Pause";
  int message_passes = 0;
  // Status texts written before each message pass, to check that the pass
  // comes right after the first text of a poll or a send.
  std::vector<std::string> status_at_pass;

  // Logs nothing unless a test sets a log of its own.
  FakeWindow() { SetStatusLog(nullptr); }

  std::string FileNameText() const override { return file_name; }
  std::string PollRateText() const override { return poll_rate; }
  std::string HostText() const override { return host; }
  void SetFileNameText(const std::string& text) override { file_name = text; }
  void SetPollRateValue(int32_t value) override { poll_rate = std::to_string(value); }
  void SetHostText(const std::string& text) override { host = text; }
  bool AsFormatted() const override { return as_formatted; }
  void SetAsFormatted(bool on) override { as_formatted = on; }
  void SetStatus(int panel, const std::string& text) override {
    panels[panel] = text;
    if (panel == hollmere::kPanelStatus) status_log.push_back(text);
    if (panel == hollmere::kPanelSeconds) seconds_log.push_back(text);
  }
  void SetStatusTip(const std::string& text) override { status_tip = text; }
  void SetTimer1Enabled(bool enabled) override { timer_enabled = enabled; }
  void SetButton1Enabled(bool enabled) override { button1_enabled = enabled; }
  std::string Button2Caption() const override { return button2; }
  void SetButton2Caption(const std::string& caption) override { button2 = caption; }
  void ProcessMessages() override {
    ++message_passes;
    status_at_pass.push_back(panels[hollmere::kPanelStatus]);
  }
};

}  // namespace hollmere_test
