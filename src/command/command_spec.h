// A host command as a subsystem declares it: its exact name, whether it runs on the caller's
// thread or as a task, its arguments in decoding order and the function that carries it out.
// Each subsystem contributes a table of these; the shell's dispatcher joins them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "command/command_args.h"
#include "util/result.h"

namespace morvane {

enum class CommandKind { Sync, Async };

using CommandReply = Result<nlohmann::ordered_json>;
using CommandRun = std::function<CommandReply(const CommandArgs& args)>;

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
  std::vector<ArgSpec> args;  // in decoding order
  CommandRun run;
};

using CommandTable = std::vector<CommandSpec>;

// Short names for the tables.
namespace command_kinds {
inline constexpr auto S = CommandKind::Sync;
inline constexpr auto A = CommandKind::Async;
}  // namespace command_kinds

}  // namespace morvane
