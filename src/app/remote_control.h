// The options by which a later start of the program drives the running copy: a desktop's own
// keyboard shortcut bound to "morvane --toggle" starts and stops a dictation where the program
// cannot watch the keys itself.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"

namespace morvane {

enum class RemoteAction { Toggle, Start, Stop, Cancel, Show, Quit };

struct RemoteOption {
  std::string_view option;
  RemoteAction action;
  std::string_view about;  // Russian source text for the usage text
};

// Every remote-control option, in the order the usage text lists them.
std::span<const RemoteOption> remote_options();

// The first remote-control option among the arguments (the program path at [0] is skipped), or
// none.
std::optional<RemoteAction> remote_action(const std::vector<std::string>& args);

// Carries out what a second start asked for: --toggle as the main hot key's press (start when
// idle, stop while recording), --start (nothing while a dictation runs), --stop a recording,
// --cancel the running dictation, --show the main window, --quit the orderly end. Without an option
// the main window is shown. Runs on the event loop.
void run_second_start(const AppHandle& app, const std::vector<std::string>& args);

}  // namespace morvane
