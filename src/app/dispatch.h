// The host command dispatcher: the one entry point of the 60 commands that the pages call. It
// finds the command by its exact name, decodes the arguments in declared order, runs the command
// (a synchronous one on the calling thread, the event loop's; an asynchronous one as a task on
// the executor, which decodes the arguments itself) and settles the call with a JSON value or an
// error text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/dispatch_args.h"
#include "util/result.h"
#include "web/invoke.h"

namespace morvane {

enum class CommandKind { Sync, Async };

using CommandFn = Result<nlohmann::ordered_json> (*)(const AppHandle& app, const CommandArgs& args);

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
  std::vector<ArgSpec> args;  // in decoding order
  CommandFn run;              // null while the subsystem that carries it out is not built
  std::string_view owner;     // that subsystem, for the rejection text
};

// Every command, in one table (commands.cpp).
const std::vector<CommandSpec>& command_table();
// Exact, case-sensitive lookup; null for any other name.
const CommandSpec* find_command(std::string_view name);
// The names of the commands whose subsystem is not built yet.
std::vector<std::string_view> commands_not_built_yet();
// The rejection of such a command (after its arguments decoded).
std::string not_built_yet_error(std::string_view command, std::string_view owner);

// False when the name is none of the commands (the bridge then answers "not found"); true for
// every known command, whatever the outcome.
bool invoke_handler(const AppHandle& app, Invocation& call);
// The dispatcher as the bridge's handler.
InvokeHandler make_invoke_handler(AppHandle app);

}  // namespace morvane
