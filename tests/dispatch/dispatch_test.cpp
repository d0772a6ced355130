#include <set>

#include "harness.h"

namespace morvane::test {
namespace {

TEST(CommandTable, KnowsTheSixtyCommandsOnceEach) {
  const std::vector<std::string> expected = {"get_state",
                                             "ui_strings",
                                             "finish_onboarding",
                                             "get_autostart",
                                             "set_autostart",
                                             "open_url",
                                             "open_audio_dir",
                                             "open_data_dir",
                                             "reveal",
                                             "model_news_dismiss",
                                             "preview_panel",
                                             "send_report",
                                             "save_report",
                                             "update_check",
                                             "update_install",
                                             "restart_prompt_answer",
                                             "debug_restart_prompt",
                                             "save_settings",
                                             "get_history",
                                             "delete_entry",
                                             "clear_history",
                                             "get_library",
                                             "save_library",
                                             "get_app_rules",
                                             "save_app_rules",
                                             "toggle_recording",
                                             "toggle_note",
                                             "window_hotkey",
                                             "mic_access",
                                             "running_apps",
                                             "download_model",
                                             "gigaam_delete",
                                             "ai_info",
                                             "ai_save_key",
                                             "ai_test",
                                             "llm_info",
                                             "llm_select",
                                             "llm_delete",
                                             "llm_download",
                                             "meetings_list",
                                             "meeting_delete",
                                             "meeting_rename",
                                             "meeting_ask",
                                             "meeting_toggle_cmd",
                                             "meeting_import",
                                             "meeting_export",
                                             "meeting_summarize",
                                             "meeting_prompt_close",
                                             "media_add_files",
                                             "media_add_links",
                                             "media_jobs",
                                             "media_cancel",
                                             "media_remove",
                                             "media_pick",
                                             "media_export",
                                             "media_summarize",
                                             "media_translate",
                                             "davinci_status",
                                             "davinci_install",
                                             "davinci_uninstall"};
  std::vector<std::string> names;
  for (const CommandSpec& spec : command_table()) names.emplace_back(spec.name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 60u);
}

TEST(CommandTable, ListsWhatIsNotBuiltYet) {
  // Each later subsystem shortens this list as it lands.
  const std::vector<std::string_view> expected = {
      "toggle_note",    "window_hotkey",     "mic_access",         "running_apps",
      "ai_save_key",    "ai_test",           "llm_info",           "llm_select",
      "llm_delete",     "llm_download",      "meetings_list",      "meeting_delete",
      "meeting_rename", "meeting_ask",       "meeting_toggle_cmd", "meeting_import",
      "meeting_export", "meeting_summarize", "media_add_files",    "media_add_links",
      "media_jobs",     "media_cancel",      "media_remove",       "media_pick",
      "media_export",   "media_summarize",   "media_translate",    "davinci_status",
      "davinci_install"};
  EXPECT_EQ(commands_not_built_yet(), expected);
}

using Dispatch = DispatchTest;

TEST_F(Dispatch, MatchesNamesExactly) {
  start();
  for (const char* name : {"Get_state", "get_state ", " get_state", "GET_STATE", "get_stat", ""}) {
    EXPECT_FALSE(call(name).handled) << '"' << name << '"';
  }
  EXPECT_TRUE(call("get_state").handled);
}

TEST_F(Dispatch, ReportsTheFirstArgumentThatDoesNotDecode) {
  start();
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"delete_entry", Json::object(),
       "invalid args `date` for command `delete_entry`: command delete_entry missing required "
       "key date"},
      {"delete_entry",
       {{"date", "5"}},
       "invalid args `date` for command `delete_entry`: invalid type: string \"5\", expected i64"},
      {"delete_entry",
       {{"date", 5}},
       "invalid args `text` for command `delete_entry`: command delete_entry missing required "
       "key text"},
      {"delete_entry",
       {{"date", 5}, {"text", nullptr}},
       "invalid args `text` for command `delete_entry`: invalid type: null, expected a string"},
      {"set_autostart",
       {{"on", 1}},
       "invalid args `on` for command `set_autostart`: invalid type: integer `1`, expected a "
       "boolean"},
      {"media_export",
       {{"id", -1}, {"kind", "md"}},
       "invalid args `id` for command `media_export`: invalid value: integer `-1`, expected u64"},
      {"media_add_files",
       {{"paths", {"a", 2}}},
       "invalid args `paths` for command `media_add_files`: invalid type: integer `2`, expected a "
       "string"},
      {"preview_panel",
       {{"transparency", "0.5"}},
       "invalid args `transparency` for command `preview_panel`: invalid type: string \"0.5\", "
       "expected f64"},
      {"save_settings", Json::object(),
       "invalid args `settings` for command `save_settings`: command save_settings missing "
       "required key settings"},
      {"save_settings",
       {{"settings", {{"sounds", "yes"}}}},
       "invalid args `settings` for command `save_settings`: invalid type: string \"yes\", "
       "expected a boolean"},
  };
  for (const Case& c : cases) {
    Outcome out = call(c.command, c.args);
    EXPECT_TRUE(out.handled && !out.ok) << c.command;
    EXPECT_EQ(out.value, c.error) << c.command << " " << c.args.dump();
  }
}

TEST_F(Dispatch, CommandsNotBuiltYetDecodeTheirArgumentsThenRefuse) {
  start();
  const std::string media_cancel_refusal = not_built_yet_error("media_cancel", "media");
  // An empty argument object and a null optional id are the same call.
  EXPECT_EQ(call("media_cancel").value, media_cancel_refusal);
  EXPECT_EQ(call("media_cancel", {{"id", nullptr}}).value, media_cancel_refusal);
  EXPECT_EQ(call("meeting_rename", {{"id", "m1"}}).value,
            not_built_yet_error("meeting_rename", "meetings"));
  Outcome async = call("media_export", {{"id", 3}, {"kind", "srt"}});
  EXPECT_FALSE(async.ok);
  EXPECT_EQ(async.value, not_built_yet_error("media_export", "media"));
  EXPECT_EQ(call("toggle_note").value, not_built_yet_error("toggle_note", "dictation"));
  EXPECT_TRUE(windows_.sent_events().empty());
}

TEST_F(Dispatch, SynchronousCommandsRunInTheCallAsynchronousOnesOnTheExecutor) {
  start();
  sim_.dialogs.answer_save(std::nullopt);  // the user cancels the save dialog
  Outcome sync = call("get_autostart");
  Outcome async = call("save_report");
  EXPECT_EQ(sync.settled_on, std::this_thread::get_id());
  EXPECT_NE(async.settled_on, std::this_thread::get_id());
  EXPECT_TRUE(async.ok);
  EXPECT_EQ(async.value, false);
}

TEST_F(Dispatch, UpdateCommandsWaitForTheUpdateCycle) {
  start();
  Outcome out = call("update_install");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, not_built_yet_error("update_install", "update cycle not started"));
  EXPECT_EQ(call("debug_restart_prompt").value, nullptr);
}

}  // namespace
}  // namespace morvane::test
