// The dictation's host commands. Those not built yet decode their arguments and then reject
// with not_built_yet_error. (`toggle_recording` is answered by the shell.)
#pragma once

#include "command/command_spec.h"
#include "platform/app_windows.h"

namespace morvane {

// `running_apps` lists the programs with windows on `windows`, which outlives the table.
CommandTable dictation_commands(AppWindows& windows);

}  // namespace morvane
