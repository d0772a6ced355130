// The table of the 60 host commands and the small handlers that call into the subsystems.
#include "app/commands.h"

#include "app/dispatch.h"
#include "app/i18n.h"
#include "app/indicator.h"
#include "app/settings_change.h"
#include "app/shell_commands.h"
#include "app/state_view.h"
#include "app/toggle_recording.h"
#include "app/update.h"
#include "media/davinci.h"
#include "meetings/meetings.h"
#include "speech/model_download.h"
#include "store/history.h"
#include "store/library.h"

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

// The update cycle's environment, once start-up has set it.
Result<std::shared_ptr<const UpdateEnv>> update_env_of(const AppHandle& app,
                                                       std::string_view command) {
  std::shared_ptr<const UpdateEnv> env = app->update_env();
  if (!env) return err(not_built_yet_error(command, "update cycle not started"));
  return env;
}

Reply update_check_cmd(const AppHandle& app, const Args&) {
  auto env = update_env_of(app, "update_check");
  if (!env) return err(env.error());
  auto outcome = update_check(app->update_cycle(), **env);
  if (!outcome) return err(outcome.error());
  if (!*outcome) return kNull;
  return update_info_to_json(**outcome);
}

Reply update_install_cmd(const AppHandle& app, const Args&) {
  auto env = update_env_of(app, "update_install");
  if (!env) return err(env.error());
  update_install(app->update_cycle(), **env);
  return kNull;
}

Reply restart_prompt_answer_cmd(const AppHandle& app, const Args& a) {
  auto env = update_env_of(app, "restart_prompt_answer");
  if (!env) return err(env.error());
  restart_prompt_answer(app->update_cycle(), **env, a.value<bool>("now"));
  return kNull;
}

Reply debug_restart_prompt(const AppHandle&, const Args&) {
  return kNull;
}

// User data.

Reply save_settings_cmd(const AppHandle& app, const Args& a) {
  if (Status s = save_settings(app, a.value<Settings>("settings")); !s) return err(s.error());
  return kNull;
}

Reply get_history_cmd(const AppHandle& app, const Args&) {
  std::vector<Entry> entries;
  {
    auto store = app->state().store.lock();
    entries = get_history(*store);
  }
  return json_from_exact_text(entries_json_text(entries, JsonStyle::compact));
}

Reply delete_entry_cmd(const AppHandle& app, const Args& a) {
  auto store = app->state().store.lock();
  (void)delete_entry(*store, a.value<int64_t>("date"), a.value<std::string>("text"));
  return kNull;
}

Reply clear_history_cmd(const AppHandle& app, const Args&) {
  auto store = app->state().store.lock();
  clear_history(*store);
  return kNull;
}

Reply get_library_cmd(const AppHandle& app, const Args&) {
  Library library;
  {
    auto store = app->state().store.lock();
    library = get_library(*store);
  }
  return json_from_exact_text(library_json_text(library));
}

Reply save_library_cmd(const AppHandle& app, const Args& a) {
  auto store = app->state().store.lock();
  save_library(*store, a.optional<std::vector<Replacement>>("replacements"),
               a.optional<std::vector<Snippet>>("snippets"));
  return kNull;
}

Reply get_app_rules(const AppHandle& app, const Args&) {
  std::vector<AppRule> rules;
  {
    auto store = app->state().store.lock();
    rules = store->app_rules;
  }
  return json_from_exact_text(app_rules_json_text(rules, JsonStyle::compact));
}

Reply save_app_rules(const AppHandle& app, const Args& a) {
  auto store = app->state().store.lock();
  store->app_rules = a.value<std::vector<AppRule>>("rules");
  save_app_rules_file(*store);
  return kNull;
}

// Carried out here for other subsystems.

Reply gigaam_delete_cmd(const AppHandle& app, const Args&) {
  gigaam_delete(*app);
  return kNull;
}

Reply ai_info_cmd(const AppHandle& app, const Args&) {
  return ai_info(*app);
}

Reply meeting_prompt_close(const AppHandle& app, const Args&) {
  close_call_prompt(*app);
  return kNull;
}

Reply davinci_uninstall(const AppHandle&, const Args&) {
  (void)remove_davinci_scripts();
  return kNull;
}

constexpr auto S = CommandKind::Sync;
constexpr auto A = CommandKind::Async;
constexpr auto kString = ArgType::String;
constexpr auto kBool = ArgType::Boolean;
constexpr auto kU64 = ArgType::U64;
constexpr bool kOptional = true;

// Owners of the commands that are not built yet; their entries have no handler.
constexpr std::string_view kDictation = "dictation";
constexpr std::string_view kAi = "AI";
constexpr std::string_view kMeetings = "meetings";
constexpr std::string_view kMedia = "media";

}  // namespace

// Every command the pages may call, in one place. A null handler marks a command whose
// subsystem is not built yet: it decodes its arguments and then rejects with
// not_built_yet_error. The issue that builds the subsystem fills the handler in.
const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = {
      {"get_state", S, {}, get_state, {}},
      {"ui_strings", S, {}, ui_strings_cmd, {}},
      {"finish_onboarding", S, {}, finish_onboarding_cmd, {}},
      {"get_autostart", S, {}, get_autostart_cmd, {}},
      {"set_autostart", S, {{"on", kBool}}, set_autostart_cmd, {}},
      {"open_url", S, {{"url", kString}}, open_url_cmd, {}},
      {"open_audio_dir", S, {}, open_audio_dir_cmd, {}},
      {"open_data_dir", S, {}, open_data_dir_cmd, {}},
      {"reveal", S, {{"path", kString}}, reveal_cmd, {}},
      {"model_news_dismiss", S, {}, model_news_dismiss_cmd, {}},
      {"preview_panel",
       S,
       {{"transparency", ArgType::Number, kOptional}},
       preview_panel_command,
       {}},
      // Asynchronous: it writes a file and starts the mail program.
      {"send_report", A, {{"note", kString}}, send_report_cmd, {}},
      {"save_report", A, {}, save_report_cmd, {}},
      {"update_check", A, {}, update_check_cmd, {}},
      {"update_install", S, {}, update_install_cmd, {}},
      {"restart_prompt_answer", S, {{"now", kBool}}, restart_prompt_answer_cmd, {}},
      {"debug_restart_prompt", S, {}, debug_restart_prompt, {}},
      {"save_settings", S, {{"settings", ArgType::SettingsRecord}}, save_settings_cmd, {}},
      {"get_history", S, {}, get_history_cmd, {}},
      {"delete_entry", S, {{"date", ArgType::I64}, {"text", kString}}, delete_entry_cmd, {}},
      {"clear_history", S, {}, clear_history_cmd, {}},
      {"get_library", S, {}, get_library_cmd, {}},
      {"save_library",
       S,
       {{"replacements", ArgType::Replacements, kOptional},
        {"snippets", ArgType::Snippets, kOptional}},
       save_library_cmd,
       {}},
      {"get_app_rules", S, {}, get_app_rules, {}},
      {"save_app_rules", S, {{"rules", ArgType::AppRules}}, save_app_rules, {}},
      {"toggle_recording", S, {}, toggle_recording_command, {}},
      {"toggle_note", S, {}, nullptr, kDictation},
      {"window_hotkey", A, {{"down", kBool}}, nullptr, kDictation},
      {"mic_access", S, {}, nullptr, kDictation},
      {"running_apps", A, {}, nullptr, kDictation},
      {"download_model", A, {{"id", kString}}, download_model_command, {}},
      {"gigaam_delete", S, {}, gigaam_delete_cmd, {}},
      {"ai_info", S, {}, ai_info_cmd, {}},
      {"ai_save_key", A, {{"provider", kString}, {"key", kString}}, nullptr, kAi},
      {"ai_test", A, {}, nullptr, kAi},
      {"llm_info", S, {}, nullptr, kAi},
      {"llm_select", S, {{"id", kString}}, nullptr, kAi},
      {"llm_delete", S, {{"id", kString}}, nullptr, kAi},
      {"llm_download", A, {{"id", kString}}, nullptr, kAi},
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
      {"meeting_prompt_close", S, {}, meeting_prompt_close, {}},
      {"media_add_files", S, {{"paths", ArgType::Strings}}, nullptr, kMedia},
      {"media_add_links", S, {{"text", kString}}, nullptr, kMedia},
      {"media_jobs", S, {}, nullptr, kMedia},
      {"media_cancel", S, {{"id", kU64, kOptional}}, nullptr, kMedia},
      {"media_remove", S, {{"id", kU64, kOptional}}, nullptr, kMedia},
      {"media_pick", A, {{"folder", kBool}}, nullptr, kMedia},
      {"media_export", A, {{"id", kU64}, {"kind", kString}}, nullptr, kMedia},
      {"media_summarize", A, {{"id", kU64}}, nullptr, kMedia},
      {"media_translate", A, {{"id", kU64}, {"language", kString}}, nullptr, kMedia},
      {"davinci_status", S, {}, nullptr, kMedia},
      {"davinci_install", S, {}, nullptr, kMedia},
      {"davinci_uninstall", S, {}, davinci_uninstall, {}},
  };
  return table;
}

}  // namespace morvane
