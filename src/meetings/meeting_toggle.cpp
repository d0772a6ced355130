/*
 * Sends the recording triggers through one start-or-stop decision and turns a chosen media file
 * into a meeting. The toggle functions all end in toggle_meeting, which decides under the toggle
 * lock; a failure travels up as text until the worker shows it or the caller gets it. An import
 * writes the source path into the meeting's folder, lists and saves the meeting, and then hands
 * its id to processing.
 */
#include "meetings/meeting_toggle.h"

#include "meetings/meeting_processing.h"
#include "meetings/meeting_recorder.h"
#include "meetings/meetings.h"
#include "meetings/meetings_state.h"
#include "util/files.h"
#include "util/i18n.h"
#include "util/unicode.h"

namespace morvane {

namespace {

namespace fs = std::filesystem;

// The title is text (malformed bytes as U+FFFD); the file keeps its name's bytes.
std::string import_title(const fs::path& path) {
  // stem() drops just the last extension, so "/a/talk.final.mp4" gives "talk.final". A path ending
  // in a separator has no file name and gets the general title.
  if (!path.has_filename()) return t("Запись");
  return to_valid_utf8(path.filename().stem().native());
}

Meeting new_imported_meeting(std::string id, int64_t date, std::string title) {
  Meeting meeting;
  meeting.id = std::move(id);
  meeting.date = date;
  meeting.title = std::move(title);
  meeting.app = t("Запись");
  meeting.status = std::string(kMeetingTranscribing);
  meeting.me_name = t("Вы");
  meeting.them_name = t("Запись");
  return meeting;
}

}  // namespace

Status toggle_meeting(RecorderHost& host, std::string_view app_name) {
  // Held from the check to the end of the start or stop, so that two triggers cannot both see no
  // recording and both start one. This is why the _locked variants are called below: they expect
  // the caller to hold the lock.
  std::lock_guard lock(host.meetings_state().toggle_lock);
  if (recording_status(host.meetings_state(), host.services().clock())) {
    stop_meeting_locked(host);
    return {};
  }
  return start_meeting_locked(host, app_name);
}

std::optional<std::string> toggle_meeting_for_app(RecorderHost& host,
                                                  std::optional<std::string> app_name) {
  close_call_prompt(*host.services().platform().windows);
  const std::string name = app_name ? std::move(*app_name) : t("Встреча");
  if (Status toggled = toggle_meeting(host, name); !toggled) return toggled.error();
  return std::nullopt;
}

void toggle_meeting_worker(RecorderHost& host) {
  if (std::optional<std::string> failure = toggle_meeting_for_app(host, std::nullopt)) {
    host.services().show_notice(*failure);
  }
}

const std::vector<std::string>& meeting_import_extensions() {
  static const std::vector<std::string> kExtensions = {
      "mp4", "mov", "m4v", "mkv",  "webm", "avi", "mts", "m2ts", "mxf",  "3gp", "wav",
      "mp3", "m4a", "aac", "flac", "aiff", "aif", "caf", "ogg",  "opus", "wma"};
  return kExtensions;
}

Status import_meeting_audio(RecorderHost& host, const fs::path& path) {
  Clock& clock = host.services().clock();
  std::string id = meeting_id_at(clock.wall_now());
  const fs::path dir = host.meeting_dir(id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return err(ec.message());
  // The path's own bytes, so processing opens the very file even when its name is not UTF-8.
  if (Status written = write_file_atomic(dir / kImportPathFile, path.native()); !written) {
    return written;
  }
  // The path file is on disk by now, so a failed write has returned without leaving an entry in
  // the list.
  host.insert_meeting(new_imported_meeting(id, clock.unix_seconds(), import_title(path)));
  host.save_meetings();
  // Comes last: the id is moved away here, and the meeting is already listed and saved when
  // processing gets it.
  host.process_meeting(std::move(id));
  return {};
}

Status import_meeting(RecorderHost& host) {
  OpenDialogOptions options;
  options.kind = OpenDialogKind::OneFile;
  options.title = t("Запись встречи");
  options.filter = FileFilter{t("Видео и аудио"), meeting_import_extensions()};
  Result<std::vector<fs::path>> chosen = host.services().platform().dialogs->open(options);
  if (!chosen) return err(chosen.error());
  if (chosen->empty()) return {};
  return import_meeting_audio(host, chosen->front());
}

}  // namespace morvane
