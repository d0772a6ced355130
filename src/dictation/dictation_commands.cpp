#include "dictation/dictation_commands.h"

namespace morvane {

CommandTable dictation_commands() {
  using namespace command_kinds;
  constexpr std::string_view kDictation = "dictation";
  return {
      {"toggle_note", S, {}, nullptr, kDictation},
      {"window_hotkey", A, {{"down", kBool}}, nullptr, kDictation},
      {"mic_access", S, {}, nullptr, kDictation},
      {"running_apps", A, {}, nullptr, kDictation},
  };
}

}  // namespace morvane
