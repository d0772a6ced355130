// The host commands of media transcription. Those whose work is not built yet decode their
// arguments and then reject with not_built_yet_error.
#pragma once

#include "command/command_spec.h"

namespace morvane {

CommandTable media_commands();

}  // namespace morvane
