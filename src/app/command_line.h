// The program's command line: the window by default, a service without a
// window with --headless, and the settings overrides for that service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hollmere {

inline constexpr char kProgramName[] = "brisklet-hollmere";

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // no display server for the window, or a start-up failure
inline constexpr int kExitUsage = 2;    // an unknown option or a bad value

struct CommandLine {
  bool help = false;
  bool version = false;
  bool headless = false;
  bool write_settings = false;          // --write-settings: store the values below and stop
  std::optional<std::string> settings;  // --settings FILE
  // With --headless for this run only, never saved; with --write-settings
  // the values stored.
  std::optional<std::string> workbook;
  std::optional<std::string> rate;
  std::optional<std::string> display;
  // --as-formatted (true) or --plain (false): the board's cell texts.
  std::optional<bool> as_formatted;
  std::optional<int32_t> code_page;           // --code-page N
  std::optional<bool> next_sheet_after_poll;  // --after-poll next|restart
  std::optional<bool> blank_unused_lines;     // --blank-lines, --no-blank-lines
  std::string error;                          // one line; non-empty when the command line is wrong
};

// Options as "--name VALUE" or "--name=VALUE"; arguments[0] is the program.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help: every option, where the settings live and the exit
// codes (the manual page is made from it).
std::string UsageText();
// "brisklet-hollmere <version>".
std::string VersionText();

// Whether the window has a display server to show on: DISPLAY or
// WAYLAND_DISPLAY is set, or QT_QPA_PLATFORM names a platform explicitly.
bool HasDisplayServer();

}  // namespace hollmere
