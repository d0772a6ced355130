// The command access rule: which commands a page may call from which window. The program's own
// commands are open to its own (local) pages in every window; the framework's built-in commands
// ("plugin:<family>|<command>") only where a grant admits them; a remote page reaches nothing.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Where the calling page came from: local = served by the program from its embedded files.
struct PageOrigin {
  bool local = true;
  std::string address;  // a remote page's address
};

struct GrantEntry {
  std::vector<std::string> windows;   // label patterns, each matching only the label itself
  std::vector<std::string> webviews;  // likewise, against the web view's label
  bool local = true;                  // the context: local, or remote matching `remote_pattern`
  std::string remote_pattern;         // "*" matches any run of characters
};

struct WindowCapability {
  std::map<std::string, std::vector<GrantEntry>, std::less<>> grants;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> refusals;
  bool own_commands_checked = false;  // whether own commands are also subject to the maps
};

enum class CommandAccess {
  Dispatch,  // an own command: goes to the host's command dispatcher
  Builtin,   // an admitted built-in command: goes to its family
  Refused,   // rejected with acl_refusal()
};

// The rule of the program: the granted built-in commands of nine families for the windows
// "badge", "callprompt", "indicator", "main" and "restart", local pages only.
WindowCapability default_window_capability();

CommandAccess check_command_access(const WindowCapability& rule, std::string_view command,
                                   std::string_view window, std::string_view webview,
                                   const PageOrigin& origin);

// "Command {} not allowed by ACL" and "Command {} not found", the full name in place of "{}".
std::string acl_refusal(std::string_view command);
std::string command_not_found(std::string_view command);

}  // namespace morvane
