// The scripts of the framework's plug-ins that go into every page after the bridge script, one
// for each of autostart, file dialogs, global shortcuts, opening addresses and updates, in that
// order. Each does nothing when the page has no HostBridge; otherwise it adds a namespace to
// HostBridge whose functions call that plug-in's commands ("plugin:<name>|<command>"). No page
// uses them, and the command access rule grants no plug-in command, so every such call is
// refused.
#pragma once

#include <array>
#include <string_view>

namespace morvane {

const std::array<std::string_view, 5>& plugin_page_scripts();

}  // namespace morvane
