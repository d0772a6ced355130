// The program's command line: the options it knows, the usage text and the version line.
#pragma once

#include <string>
#include <vector>

namespace morvane {

struct CommandLine {
  enum class Action { Run, Help, Version, Unknown };
  Action action = Action::Run;
  bool headless = false;
  std::string unknown;  // the first option the program does not know
};

// Reads the arguments after the program's path. "--help" and "--version" win over starting;
// an argument that starts with "-" and is not a known option makes the line invalid. The
// remote-control options (--toggle etc.) are known: the running copy carries them out; a first
// start ignores them. Other arguments are left to the running copy, which ignores them.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The usage text (several lines, each ending in a newline), in the interface language.
std::string usage_text();
// One line naming the unknown option, in the interface language.
std::string unknown_option_text(const std::string& option);

}  // namespace morvane
