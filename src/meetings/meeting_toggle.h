// Starting and stopping a meeting recording from the tray, the hot key, the badge's Stop button
// and the call prompt's Record button, and importing an audio or video file as a meeting that is
// transcribed in place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "meetings/recorder_host.h"
#include "util/result.h"

namespace morvane {

// Stops the running recording, or starts one named after the application. Serialised with every
// other start and stop.
Status toggle_meeting(RecorderHost& host, std::string_view app_name);
// Closes the call prompt, then toggles; without a name a recording is named t("Встреча"). The
// error text on failure (untranslated).
std::optional<std::string> toggle_meeting_for_app(RecorderHost& host,
                                                  std::optional<std::string> app_name);
// The tray item and the hot key: toggles and shows a failure as a notice.
void toggle_meeting_worker(RecorderHost& host);

// The extensions the import dialog offers, in order.
const std::vector<std::string>& meeting_import_extensions();
// A new meeting "transcribing" for the file: its folder holds "import.path" with the file's
// path; processing starts at once.
Status import_meeting_audio(RecorderHost& host, const std::filesystem::path& path);
// The import dialog, then import_meeting_audio; nothing when the user cancels.
Status import_meeting(RecorderHost& host);

}  // namespace morvane
