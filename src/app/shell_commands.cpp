/*
 * Each function is a thin step from a request to the platform's opener or autostart object, or to
 * the settings code. The folders to open come from the App's state, while an address or path given
 * by the caller is checked or made absolute first.
 */
#include "app/shell_commands.h"

#include <filesystem>
#include <system_error>

#include "app/settings_change.h"
#include "app/state_view.h"
#include "dictation/audio_dir.h"

namespace morvane {

namespace fs = std::filesystem;

bool url_allowed(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("mailto:") ||
         url == "ms-settings:privacy-microphone";
}

void open_url(const App& app, std::string_view url) {
  if (url_allowed(url)) (void)app.platform().opener->open_url(url);
}

void open_data_dir(const App& app) {
  (void)app.platform().opener->open_folder(app.state().data_dir);
}

void open_audio_dir(const App& app) {
  fs::path folder;
  {
    // The lock ends with this block, so creating the folder and asking the opener happen without
    // holding the store.
    auto store = app.state().store.lock();
    folder = audio_dir(*store);
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  (void)app.platform().opener->open_folder(folder);
}

void reveal(const App& app, std::string_view path) {
  if (path.empty()) return;
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return;
  (void)app.platform().opener->reveal(absolute);
}

bool get_autostart(const App& app) {
  return app.platform().autostart->is_enabled().value_or(false);
}

Status set_autostart(const App& app, bool on) {
  Autostart& autostart = *app.platform().autostart;
  return on ? autostart.enable() : autostart.disable();
}

void finish_onboarding(const App& app) {
  // The change goes first because the broadcast takes a fresh settings snapshot, which must
  // already hold the new flag.
  change_settings(app, [](Settings& s) { s.onboarded = true; });
  broadcast_state(app);
}

}  // namespace morvane
