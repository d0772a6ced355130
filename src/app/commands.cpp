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
using Args = CommandArgs;
using Reply = Result<Json>;

const Json kNull = nullptr;

// State and shell.

Reply get_state(const AppHandle& app, const Args&) {
  return state_view_json(build_state_view(*app));
}

Reply ui_strings_cmd(const AppHandle&, const Args&) {
  return ui_strings();
}

Reply finish_onboarding_cmd(const AppHandle& app, const Args&) {
  finish_onboarding(*app);
  return kNull;
}

Reply get_autostart_cmd(const AppHandle& app, const Args&) {
  return Json(get_autostart(*app));
}

Reply set_autostart_cmd(const AppHandle& app, const Args& a) {
  if (Status s = set_autostart(*app, a.value<bool>("on")); !s) return err(s.error());
  return kNull;
}

Reply open_url_cmd(const AppHandle& app, const Args& a) {
  open_url(*app, a.value<std::string>("url"));
  return kNull;
}

Reply open_audio_dir_cmd(const AppHandle& app, const Args&) {
  open_audio_dir(*app);
  return kNull;
}

Reply open_data_dir_cmd(const AppHandle& app, const Args&) {
  open_data_dir(*app);
  return kNull;
}

Reply reveal_cmd(const AppHandle& app, const Args& a) {
  reveal(*app, a.value<std::string>("path"));
  return kNull;
}

Reply model_news_dismiss_cmd(const AppHandle& app, const Args&) {
  model_news_dismiss(*app);
  return kNull;
}

// The orderly end, as the tray's "quit" item: the page offers it where no panel shows the tray.
Reply quit_app_cmd(const AppHandle& app, const Args&) {
  spawn_quit_thread(app);
  return kNull;
}

// Report and update.

Reply send_report_cmd(const AppHandle& app, const Args& a) {
  if (Status s = send_report(report_env(app), a.value<std::string>("note")); !s) {
    return err(s.error());
  }
  return kNull;
}

Reply save_report_cmd(const AppHandle& app, const Args&) {
  Result<bool> saved = save_report(report_env(app));
  if (!saved) return err(saved.error());
  return Json(*saved);
}

// User data.

Reply save_settings_cmd(const AppHandle& app, const Args& a) {
  if (Status s = save_settings(app, a.value<Settings>("settings")); !s) return err(s.error());
  return kNull;
}

using ShellFn = Reply (*)(const AppHandle& app, const Args& args);

// A shell command runs with a handle to the App, which outlives the table.
CommandRun shell(App& app, ShellFn fn) {
  return [&app, fn](const Args& a) { return fn(app.shared_from_this(), a); };
}

}  // namespace

// The commands the shell carries out itself; the subsystems bring their own tables.
CommandTable shell_commands(App& app) {
  using namespace command_kinds;
  return {
      {"get_state", S, {}, shell(app, get_state), {}},
      {"ui_strings", S, {}, shell(app, ui_strings_cmd), {}},
      {"finish_onboarding", S, {}, shell(app, finish_onboarding_cmd), {}},
      {"get_autostart", S, {}, shell(app, get_autostart_cmd), {}},
      {"set_autostart", S, {{"on", kBool}}, shell(app, set_autostart_cmd), {}},
      {"open_url", S, {{"url", kString}}, shell(app, open_url_cmd), {}},
      {"open_audio_dir", S, {}, shell(app, open_audio_dir_cmd), {}},
      {"open_data_dir", S, {}, shell(app, open_data_dir_cmd), {}},
      {"reveal", S, {{"path", kString}}, shell(app, reveal_cmd), {}},
      {"model_news_dismiss", S, {}, shell(app, model_news_dismiss_cmd), {}},
      {"quit_app", S, {}, shell(app, quit_app_cmd), {}},
      {"preview_panel",
       S,
       {{"transparency", ArgType::Number, kOptional}},
       shell(app, preview_panel_command),
       {}},
      // Asynchronous: it writes a file and starts the mail program.
      {"send_report", A, {{"note", kString}}, shell(app, send_report_cmd), {}},
      {"save_report", A, {}, shell(app, save_report_cmd), {}},
      {"save_settings",
       S,
       {{"settings", ArgType::SettingsRecord}},
       shell(app, save_settings_cmd),
       {}},
      {"toggle_recording", S, {}, shell(app, toggle_recording_command), {}},
  };
}

}  // namespace morvane
