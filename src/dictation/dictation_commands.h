// The host commands of the dictation that are not built yet: they decode their arguments and
// then reject with not_built_yet_error. (`toggle_recording` is answered by the shell.)
#pragma once

#include "command/command_spec.h"

namespace morvane {

CommandTable dictation_commands();

}  // namespace morvane
