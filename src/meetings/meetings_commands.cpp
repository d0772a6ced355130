#include "meetings/meetings_commands.h"

#include "meetings/meeting_toggle.h"
#include "meetings/meetings.h"

namespace morvane {

CommandTable meetings_commands(PageWindows& windows, RecorderHostRef recorder) {
  using namespace command_kinds;
  constexpr std::string_view kMeetings = "meetings";
  auto prompt_close = [&windows](const CommandArgs&) -> CommandReply {
    close_call_prompt(windows);
    return nlohmann::ordered_json(nullptr);
  };
  auto toggle = [recorder](const CommandArgs& args) -> CommandReply {
    if (auto failure = toggle_meeting_for_app(*recorder, args.optional<std::string>("callApp"))) {
      return err(*failure);
    }
    return nlohmann::ordered_json(nullptr);
  };
  auto import = [recorder](const CommandArgs&) -> CommandReply {
    if (Status imported = import_meeting(*recorder); !imported) return err(imported.error());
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
      {"meeting_toggle_cmd", A, {{"callApp", kString, kOptional}}, toggle, {}},
      {"meeting_import", A, {}, import, {}},
      {"meeting_export", A, {{"id", kString}, {"kind", kString}}, nullptr, kMeetings},
      {"meeting_summarize", A, {{"id", kString}}, nullptr, kMeetings},
      {"meeting_prompt_close", S, {}, prompt_close, {}},
  };
}

}  // namespace morvane
