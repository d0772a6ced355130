// The shell's command table and the small handlers that call into the subsystems.

#include "app/dispatch.h"
#include "app/indicator.h"
#include "app/quit.h"
#include "app/report_facts.h"
#include "app/settings_change.h"
#include "app/shell_commands.h"
#include "app/state_view.h"
#include "app/toggle_recording.h"
#include "util/i18n.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;
using Reply = Result<Json>;

const Json kNull = nullptr;

// The commands' argument records.
struct AutostartArgs {
  bool on = false;
  static constexpr auto args() { return std::tuple{arg("on", &AutostartArgs::on)}; }
};

struct UrlArgs {
  std::string url;
  static constexpr auto args() { return std::tuple{arg("url", &UrlArgs::url)}; }
};

struct PathArgs {
  std::string path;
  static constexpr auto args() { return std::tuple{arg("path", &PathArgs::path)}; }
};

// The user's note that goes with the report.
struct ReportArgs {
  std::string note;
  static constexpr auto args() { return std::tuple{arg("note", &ReportArgs::note)}; }
};

struct SettingsArgs {
  Settings settings;
  static constexpr auto args() { return std::tuple{arg("settings", &SettingsArgs::settings)}; }
};

// State and shell.

Reply get_state(const AppHandle& app, const NoArgs&) {
  return state_view_json(build_state_view(*app));
}

Reply ui_strings_cmd(const AppHandle&, const NoArgs&) {
  return ui_strings();
}

Reply finish_onboarding_cmd(const AppHandle& app, const NoArgs&) {
  finish_onboarding(*app);
  return kNull;
}

Reply get_autostart_cmd(const AppHandle& app, const NoArgs&) {
  return Json(get_autostart(*app));
}

Reply set_autostart_cmd(const AppHandle& app, const AutostartArgs& a) {
  if (Status s = set_autostart(*app, a.on); !s) return err(s.error());
  return kNull;
}

Reply open_url_cmd(const AppHandle& app, const UrlArgs& a) {
  open_url(*app, a.url);
  return kNull;
}

Reply open_audio_dir_cmd(const AppHandle& app, const NoArgs&) {
  open_audio_dir(*app);
  return kNull;
}

Reply open_data_dir_cmd(const AppHandle& app, const NoArgs&) {
  open_data_dir(*app);
  return kNull;
}

Reply reveal_cmd(const AppHandle& app, const PathArgs& a) {
  reveal(*app, a.path);
  return kNull;
}

Reply model_news_dismiss_cmd(const AppHandle& app, const NoArgs&) {
  model_news_dismiss(*app);
  return kNull;
}

// The orderly end, as the tray's "quit" item: the page offers it where no panel shows the tray.
Reply quit_app_cmd(const AppHandle& app, const NoArgs&) {
  spawn_quit_thread(app);
  return kNull;
}

// Report and update.

Reply send_report_cmd(const AppHandle& app, const ReportArgs& a) {
  if (Status s = send_report(report_env(app), a.note); !s) {
    return err(s.error());
  }
  return kNull;
}

Reply save_report_cmd(const AppHandle& app, const NoArgs&) {
  Result<bool> saved = save_report(report_env(app));
  if (!saved) return err(saved.error());
  return Json(*saved);
}

// User data.

Reply save_settings_cmd(const AppHandle& app, const SettingsArgs& a) {
  if (Status s = save_settings(app, a.settings); !s) return err(s.error());
  return kNull;
}

template <class Record>
using ShellFn = Reply (*)(const AppHandle& app, const Record& args);

// A shell command runs with a handle to the App, which outlives the table.
template <class Record>
CommandSpec shell(App& app, std::string_view name, CommandKind kind, ShellFn<Record> fn) {
  return typed_command<Record>(
      name, kind, [&app, fn](const Record& a) { return fn(app.shared_from_this(), a); });
}

}  // namespace

// The commands the shell carries out itself; the subsystems bring their own tables.
CommandTable shell_commands(App& app) {
  using namespace command_kinds;
  return {
      shell(app, "get_state", S, get_state),
      shell(app, "ui_strings", S, ui_strings_cmd),
      shell(app, "finish_onboarding", S, finish_onboarding_cmd),
      shell(app, "get_autostart", S, get_autostart_cmd),
      shell(app, "set_autostart", S, set_autostart_cmd),
      shell(app, "open_url", S, open_url_cmd),
      shell(app, "open_audio_dir", S, open_audio_dir_cmd),
      shell(app, "open_data_dir", S, open_data_dir_cmd),
      shell(app, "reveal", S, reveal_cmd),
      shell(app, "model_news_dismiss", S, model_news_dismiss_cmd),
      shell(app, "quit_app", S, quit_app_cmd),
      shell(app, "preview_panel", S, preview_panel_command),
      // Asynchronous: it writes a file and starts the mail program.
      shell(app, "send_report", A, send_report_cmd),
      shell(app, "save_report", A, save_report_cmd),
      shell(app, "save_settings", S, save_settings_cmd),
      shell(app, "toggle_recording", S, toggle_recording_command),
  };
}

}  // namespace morvane
