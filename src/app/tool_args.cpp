/*
 * Sorts the words of a command line into flags, valued options and operands, then turns the
 * outcome into output and an exit code. ParseToolArgs prints nothing and only records an action;
 * FinishToolArgs acts on it. After an early return the lists hold just the words before the
 * deciding one, so a program calls FinishToolArgs before it uses them.
 */
#include "app/tool_args.h"

#include <algorithm>
#include <cstdio>

#include "app/version.h"

namespace hollmere {

bool ToolArgs::Has(std::string_view flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::optional<std::string> ToolArgs::Value(std::string_view option) const {
  // The loop runs to the end and overwrites, which makes a repeated option's last value win.
  std::optional<std::string> value;
  for (const auto& [name, v] : values)
    if (name == option) value = v;
  return value;
}

ToolArgs ParseToolArgs(int argc, const char* const* argv, std::initializer_list<std::string_view> flags,
                       std::initializer_list<std::string_view> valued) {
  ToolArgs args;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" has size 1 and so becomes an operand.
    const bool option = !options_end && arg.size() > 1 && arg[0] == '-';
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!option) {
      args.operands.push_back(arg);
    } else if (arg == "-h" || arg == "--help") {
      args.action = ToolArgs::kHelp;
      return args;
    } else if (arg == "--version") {
      args.action = ToolArgs::kVersion;
      return args;
    } else if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
      args.flags.push_back(arg);
    } else if (std::find(valued.begin(), valued.end(), arg) != valued.end()) {
      if (i + 1 >= argc) {
        args.action = ToolArgs::kUsageError;
        args.error = "option '" + arg + "' needs a value";
        return args;
      }
      // The next word is taken as it stands, even when it starts with "-" or is "--".
      args.values.emplace_back(arg, argv[++i]);
    } else if (const size_t eq = arg.find('=');
               eq != std::string::npos &&
               std::find(valued.begin(), valued.end(), std::string_view(arg).substr(0, eq)) != valued.end()) {
      // Split at the first "=": "--name=a=b" gives "a=b", and "--name=" gives an empty value.
      args.values.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    } else {
      args.action = ToolArgs::kUsageError;
      args.error = "unknown option '" + arg + "'";
      return args;
    }
  }
  return args;
}

int FinishToolArgs(const ToolArgs& args, const char* program, const char* help) {
  switch (args.action) {
    case ToolArgs::kHelp:
      std::fputs(help, stdout);
      return 0;
    case ToolArgs::kVersion:
      std::printf("%s %s\n", program, kVersion);
      return 0;
    case ToolArgs::kUsageError:
      return ToolUsageError(program, args.error);
    case ToolArgs::kRun:
      break;
  }
  // Differs from both exit codes, 0 and 2.
  return -1;
}

int ToolUsageError(const char* program, const std::string& what) {
  std::fprintf(stderr, "%s: %s (try '%s --help')\n", program, what.c_str(), program);
  return 2;
}

}  // namespace hollmere
