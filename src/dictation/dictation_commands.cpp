/*
 * Builds two command tables that bind each name to a lambda doing the work and returning a JSON
 * reply. The dictation table borrows the window service by reference and takes over the note
 * callback, while the hot-key table receives its arguments already typed. Handlers with no result
 * to report reply with JSON null.
 */
#include "dictation/dictation_commands.h"

#include "command/typed_command.h"
#include "dictation/hotkey_loop.h"
#include "dictation/mic_access.h"
#include "dictation/target_app.h"

namespace morvane {

namespace {

// The window's own chord key went down (true) or up.
struct HotkeyArgs {
  bool down = false;
  static constexpr auto args() { return std::tuple{arg("down", &HotkeyArgs::down)}; }
};

}  // namespace

CommandTable dictation_commands(AppWindows& windows, DictationCommandCalls calls) {
  using namespace command_kinds;
  auto running_apps = [&windows](const CommandArgs&) -> CommandReply {
    return running_apps_json(list_running_apps(windows));
  };
  return {
      {"toggle_note",
       S,
       {},
       [toggle = std::move(calls.toggle_note)](const CommandArgs&) -> CommandReply {
         // Called without a check, and an empty std::function throws here, so toggle_note must be
         // set.
         toggle();
         return nlohmann::ordered_json(nullptr);
       }},
      // This desktop has no microphone consent store, so access is never denied here.
      {"mic_access",
       S,
       {},
       [](const CommandArgs&) -> CommandReply {
         return nlohmann::ordered_json(microphone_access_status(nullptr));
       }},
      {"running_apps", A, {}, running_apps},
  };
}

CommandTable hotkey_commands(HotkeyActions actions) {
  using namespace command_kinds;
  // The table's closure owns the actions, so the caller's object may go away.
  auto run = [actions = std::move(actions)](const HotkeyArgs& args) -> CommandReply {
    window_hotkey(actions, args.down);
    return nlohmann::ordered_json(nullptr);
  };
  return {typed_command<HotkeyArgs>("window_hotkey", A, std::move(run))};
}

}  // namespace morvane
