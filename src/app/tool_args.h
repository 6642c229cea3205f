// The command line of our small programs, read the Unix way: -h/--help
// prints the usage on stdout, --version the version, "--" ends the options,
// any other word that starts with "-" is a usage error unless the program
// names it as one of its flags; the rest are operands.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hollmere {

struct ToolArgs {
  enum Action { kRun, kHelp, kVersion, kUsageError };
  // The first of help, version or a wrong option decides, as it comes.
  Action action = kRun;
  std::string error;               // with kUsageError: what is wrong
  std::vector<std::string> flags;  // the named flags given, in order
  // The named options that take a value ("--name VALUE" or "--name=VALUE"),
  // in order.
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> operands;

  bool Has(std::string_view flag) const;
  // The last value given for `option`, if any.
  std::optional<std::string> Value(std::string_view option) const;
};

ToolArgs ParseToolArgs(int argc, const char* const* argv, std::initializer_list<std::string_view> flags = {},
                       std::initializer_list<std::string_view> valued = {});

// Carries out help, version and a usage error and gives the exit code (0 or
// 2); -1 for kRun, where the program goes on.
int FinishToolArgs(const ToolArgs& args, const char* program, const char* help);

// "program: what (try 'program --help')" on stderr; the usage error's exit
// code, 2.
int ToolUsageError(const char* program, const std::string& what);

}  // namespace hollmere
