#include "app/command_line.h"

#include <cstdlib>
#include <string_view>

#include "app/scheduler.h"
#include "app/version.h"

namespace hollmere {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  struct Valued {
    std::string_view name;
    std::optional<std::string> CommandLine::*field;
  };
  const Valued valued[] = {{"--settings", &CommandLine::settings},
                           {"--workbook", &CommandLine::workbook},
                           {"--rate", &CommandLine::rate},
                           {"--display", &CommandLine::display}};
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      continue;
    }
    if (arg == "--version") {
      line.version = true;
      continue;
    }
    if (arg == "--headless") {
      line.headless = true;
      continue;
    }
    if (arg == "--as-formatted" || arg == "--plain") {
      line.as_formatted = arg == "--as-formatted";
      continue;
    }
    const Valued* match = nullptr;
    std::optional<std::string> value;
    for (const Valued& v : valued) {
      if (arg == v.name) {
        match = &v;
        if (i + 1 < arguments.size()) value = arguments[++i];
      } else if (arg.size() > v.name.size() && arg.starts_with(v.name) && arg[v.name.size()] == '=') {
        match = &v;
        value = arg.substr(v.name.size() + 1);
      }
      if (match) break;
    }
    if (!match) {
      line.error = "unknown option '" + arg + "'";
      return line;
    }
    if (!value) {
      line.error = "option '" + std::string(match->name) + "' needs a value";
      return line;
    }
    line.*(match->field) = *value;
  }
  if (line.rate) {
    // The same reading as the window's spin edit, which then clamps it.
    const std::string& r = *line.rate;
    const int32_t v = PollRateFromText(r);
    if (r.find_first_not_of(" 0123456789") != std::string::npos || v < kMinPollRate || v > kMaxPollRate) {
      line.error = "--rate '" + r + "' is not a whole number of seconds from 5 to 32767";
      return line;
    }
  }
  if (line.settings && line.settings->empty()) line.error = "--settings needs a file name";
  if (!line.headless && !line.help && !line.version && (line.workbook || line.rate || line.display))
    line.error = "--workbook, --rate and --display are for --headless (the window keeps its own settings)";
  if (!line.headless && !line.help && !line.version && line.as_formatted)
    line.error = "--as-formatted and --plain are for --headless (the window has its check box)";
  return line;
}

std::string UsageText() {
  return std::string("Usage: ") + kProgramName +
         " [--settings FILE]\n"
         "   or: " +
         kProgramName +
         " --headless [--settings FILE] [--workbook PATH] [--rate SECONDS] [--display HOST[:PORT]]\n"
         "                         [--as-formatted | --plain]\n"
         "\n"
         "Feeds a networked text display from an Excel 97-2003 workbook (.xls): polls the workbook\n"
         "every poll period and cycles the display through its sheets, one TCP connection per sheet.\n"
         "\n"
         "Options:\n"
         "  --headless            run without a window and without a display server: the same\n"
         "                        polls, sends, timing and status log on standard error; stops\n"
         "                        on SIGTERM or SIGINT (exit 0), reads the settings file again on\n"
         "                        SIGHUP, and on the way out writes back what the file holds\n"
         "  --settings FILE       keep the settings in FILE\n"
         "  --workbook PATH       with --headless: the workbook for this run (not saved)\n"
         "  --rate SECONDS        with --headless: the poll rate for this run, 5 to 32767 (not saved)\n"
         "  --display HOST[:PORT]\n"
         "                        with --headless: the display for this run, port 23 unless given;\n"
         "                        an IPv6 address with a port is written [ADDRESS]:PORT (not saved)\n"
         "  --as-formatted        with --headless: for this run, display cells show their values as\n"
         "                        their number formats do (09:00, 55%), in six characters: a number\n"
         "                        or date that does not fit shows ######, a cell of general\n"
         "                        alignment stands as in the spreadsheet (not saved)\n"
         "  --plain               with --headless: for this run, plain values, as by default (a\n"
         "                        number too long for its field rounded to fit) (not saved)\n"
         "  -h, --help            print this help and exit\n"
         "  --version             print the version and exit\n"
         "\n"
         "Settings file:\n"
         "  Without --settings: $XDG_CONFIG_HOME/brisklet-hollmere/brisklet-hollmere.oxp\n"
         "  (~/.config/brisklet-hollmere/brisklet-hollmere.oxp when XDG_CONFIG_HOME is unset) when it\n"
         "  exists, else brisklet-hollmere.oxp beside the program. The window saves its settings there\n"
         "  a moment after each change, on close, and on SIGTERM, SIGINT or SIGHUP; where the\n"
         "  program's folder is not writable, in the configuration folder.\n"
         "\n"
         "Exit status:\n"
         "  0  stopped normally (window closed, or SIGTERM or SIGINT)\n"
         "  1  no display server for the window (use --headless), or the program could not start\n"
         "  2  an unknown option or a bad value on the command line\n";
}

std::string VersionText() { return std::string(kProgramName) + " " + kVersion; }

bool HasDisplayServer() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }

}  // namespace hollmere
