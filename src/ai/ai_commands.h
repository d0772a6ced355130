// The host commands of the AI features that are not built yet: they decode their arguments and
// then reject with not_built_yet_error. (`ai_info` is answered by the shell.)
#pragma once

#include "command/command_spec.h"

namespace morvane {

CommandTable ai_commands();

}  // namespace morvane
