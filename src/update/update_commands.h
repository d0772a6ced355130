// The host commands of the update cycle.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "command/command_spec.h"
#include "update/update.h"

namespace morvane {

// The cycle's environment once start-up has set it; none before.
using UpdateEnvSource = std::function<std::shared_ptr<const UpdateEnv>()>;

// `cycle` outlives the table.
CommandTable update_commands(UpdateCycle& cycle, UpdateEnvSource env);

// The rejection of an update command before start-up has set the cycle's environment.
std::string update_cycle_not_started_error(std::string_view command);

}  // namespace morvane
