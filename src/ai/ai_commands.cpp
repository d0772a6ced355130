#include "ai/ai_commands.h"

namespace morvane {

CommandTable ai_commands() {
  using namespace command_kinds;
  constexpr std::string_view kAi = "AI";
  return {
      {"ai_save_key", A, {{"provider", kString}, {"key", kString}}, nullptr, kAi},
      {"ai_test", A, {}, nullptr, kAi},
      {"llm_info", S, {}, nullptr, kAi},
      {"llm_select", S, {{"id", kString}}, nullptr, kAi},
      {"llm_delete", S, {{"id", kString}}, nullptr, kAi},
      {"llm_download", A, {{"id", kString}}, nullptr, kAi},
  };
}

}  // namespace morvane
