#include "meetings/meetings_commands.h"

#include "meetings/meetings.h"

namespace morvane {

CommandTable meetings_commands(PageWindows& windows) {
  using namespace command_kinds;
  constexpr std::string_view kMeetings = "meetings";
  auto prompt_close = [&windows](const CommandArgs&) -> CommandReply {
    close_call_prompt(windows);
    return nlohmann::ordered_json(nullptr);
  };
  return {
      {"meetings_list", S, {}, nullptr, kMeetings},
      {"meeting_delete", S, {{"id", kString}}, nullptr, kMeetings},
      {"meeting_rename",
       S,
       {{"id", kString},
        {"title", kString, kOptional},
        {"me", kString, kOptional},
        {"them", kString, kOptional}},
       nullptr,
       kMeetings},
      {"meeting_ask", S, {{"id", kString}, {"service", kString}}, nullptr, kMeetings},
      {"meeting_toggle_cmd", A, {{"callApp", kString, kOptional}}, nullptr, kMeetings},
      {"meeting_import", A, {}, nullptr, kMeetings},
      {"meeting_export", A, {{"id", kString}, {"kind", kString}}, nullptr, kMeetings},
      {"meeting_summarize", A, {{"id", kString}}, nullptr, kMeetings},
      {"meeting_prompt_close", S, {}, prompt_close, {}},
  };
}

}  // namespace morvane
