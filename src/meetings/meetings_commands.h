// The host commands of the meetings. Those whose work is not built yet decode their arguments and
// then reject with not_built_yet_error.
#pragma once

#include "command/command_spec.h"
#include "meetings/recorder_host.h"
#include "platform/page_windows.h"

namespace morvane {

// `windows` outlives the table; `recorder` records, toggles and imports.
CommandTable meetings_commands(PageWindows& windows, RecorderHostRef recorder);

}  // namespace morvane
