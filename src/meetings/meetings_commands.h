// The host commands of the meetings, and the operations behind the list commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/command_spec.h"
#include "meetings/meetings_host.h"
#include "meetings/recorder_host.h"
#include "platform/page_windows.h"

namespace morvane {

// The chat pages `meeting_ask` opens.
inline constexpr std::string_view kClaudeChatPage = "https://claude.ai/new";
inline constexpr std::string_view kChatGptPage = "https://chatgpt.com/";

// Removes the meeting's folder (only for an id of digits, the form of every meeting id) and every
// meeting with the id, then saves.
void delete_meeting(MeetingsHost& host, std::string_view id);
// Stores each given value that is not blank as it came (not trimmed), then saves.
void rename_meeting(MeetingsHost& host, std::string_view id,
                    const std::optional<std::string>& title, const std::optional<std::string>& me,
                    const std::optional<std::string>& them);
// Puts a summary request with the whole transcript on the clipboard and opens the chat page
// ("claude" exactly: Claude, anything else: ChatGPT). The clipboard's error is the only failure.
Status ask_about_meeting(MeetingsHost& host, std::string_view id, std::string_view service);

// `host` and `windows` outlive the table; `recorder` records, toggles and imports.
CommandTable meetings_commands(MeetingsHostRef host, PageWindows& windows,
                               RecorderHostRef recorder);

}  // namespace morvane
