// The dictation's host commands. Those not built yet decode their arguments and then reject
// with not_built_yet_error. (`toggle_recording` is answered by the shell.)
#pragma once

#include "command/command_spec.h"

namespace morvane {

CommandTable dictation_commands();

}  // namespace morvane
