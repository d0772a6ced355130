// The host commands over the user's data: history, personal library and application rules.
// Each takes the main lock only while it copies or changes the data.
#pragma once

#include "app/app_state.h"
#include "command/command_spec.h"

namespace morvane {

// `app` outlives the table; each command looks the data up when it runs.
CommandTable store_commands(App& app);

}  // namespace morvane
