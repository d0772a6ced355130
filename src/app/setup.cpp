#include "app/setup.h"

#include <algorithm>
#include <system_error>

#include "app/ai_host.h"
#include "app/hotkey_host.h"
#include "app/indicator.h"
#include "app/main_window.h"
#include "app/media_host.h"
#include "app/meetings_host.h"
#include "app/recorder_host.h"
#include "app/speech_host.h"
#include "app/tray_menu.h"
#include "dictation/hotkeys.h"
#include "media/davinci.h"
#include "media/decode.h"
#include "media/inbox.h"
#include "meetings/meeting_list.h"
#include "speech/engine_loading.h"
#include "store/data_store.h"
#include "text/yo.h"
#include "update/update.h"
#include "util/files.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/threads.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// Before onboarding, an untouched filler-word list becomes the one of the interface language.
// Only the record in memory changes; the file follows at the next save.
void translate_default_fillers(Settings& settings) {
  const std::string defaults = default_settings().parasite_words;
  if (!settings.onboarded && settings.parasite_words == defaults) {
    settings.parasite_words = t(defaults);
  }
}

// A failed registration is logged and kept for the state view, as is what keeps the keys from
// some windows of this desktop; start-up goes on.
void register_hotkeys(const AppHandle& app, const Settings& settings) {
  std::optional<std::string> failed =
      register_shortcuts(*app->platform().shortcuts, app->state().dictation, settings);
  if (failed) log_line(*failed);
  app->state().dictation.hotkey_error.set(hotkey_notice(*app, std::move(failed)));
}

// The indicator never takes the focus or the mouse from the window the user works in.
void prepare_indicator(const App& app) {
  PageWindows& windows = app.windows();
  if (!windows.exists(kIndicatorLabel)) return;
  (void)windows.set_focusable(kIndicatorLabel, false);
  (void)windows.set_ignore_cursor_events(kIndicatorLabel, true);
}

// A task of the executor for the life of the process (or until `stop` is set).
void spawn_update_loop(const AppHandle& app, const std::atomic<bool>* stop) {
  std::shared_ptr<const UpdateEnv> env = app->update_env();
  if (!env) return;
  static const std::atomic<bool> kNever{false};
  const std::atomic<bool>* until = stop ? stop : &kNever;
  app->executor().post([app, env, until] { run_update_loop(app->update_cycle(), *env, *until); });
}

// Catalogue 0 knew no model news; the current catalogue is 1.
void migrate_model_catalog(AppState& state) {
  auto store = state.store.lock();
  if (store->settings.model_catalog != 0) return;
  store->settings.model_catalog = 1;
  (void)save_settings_file(*store);  // a failure is logged; the next settings save retries
}

}  // namespace

bool has_background_flag(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), kBackgroundFlag) != args.end();
}

Status setup_app(const AppHandle& app, const SetupOptions& options) {
  Result<fs::path> folder = options.data_dir ? options.data_dir() : err("no data folder given");
  if (!folder) return err(std::string(kDataFolderFailure) + ": " + folder.error());
  const fs::path data_dir = *folder;
  // Only the user may read the history; a failure shows as failed reads and writes.
  if (Status made = make_private_folder(data_dir); !made) log_line("data: " + made.error());

  // On a worker, so the first dictation finds the ё dictionary built; the executor finishes it
  // before it is torn down.
  app->executor().post([] { prepare_yo_dictionary(); });
  DataStore data = load_data_files(data_dir, app->clock());
  app->language().set(data.settings.ui_language);
  translate_default_fillers(data.settings);
  // The settings as they were at start-up, for the steps below.
  const Settings start = clone_settings(data.settings);

  auto state = std::make_unique<AppState>(data_dir, std::move(data));
  if (OutputVolume* volume = app->platform().output_volume) {
    state->dictation.ducking =
        std::make_unique<OutputDucking>(*volume, app->clock(), data_dir / kDuckedVolumeFile);
  }
  state->ai.config.bundled_engine = options.llm_engine.string();
  state->dictation.injector = std::make_unique<TextInjector>(injection_desk(
      app->platform(), [&dictation = state->dictation] { return dictation.last_input.last(); }));
  app->manage_state(std::move(state));
  ProgramAiHost ai(*app);
  init_local_llm(ai, start.ai_model);
  set_tools_dir(app->state().media, data_dir);
  auto media = std::make_shared<ProgramMediaHost>(*app);

  start_hotkey_threads(app);
  register_hotkeys(app, start);
  ProgramSpeechHost speech(*app);
  reload_whisper_engine(speech);
  reload_gigaam_engine(speech);
  load_meetings(make_meetings_host(*app));
  start_call_watch(app);
  start_inbox_watch(*media);
  refresh_davinci_script(*media);
  prepare_indicator(*app);
  // The first start turns autostart on, except a headless one (a server, a test run), which must
  // not change what happens at the user's next login.
  const bool headless =
      std::find(options.args.begin(), options.args.end(), kHeadlessFlag) != options.args.end();
  if (!start.onboarded && !headless) (void)app->platform().autostart->enable();

  if (!options.window_icon) return err("значок");
  if (Status tray = build_tray(app, *options.window_icon, start.private_mode, start.dictation_mode);
      !tray) {
    return tray;
  }
  listen_lang_changed(app);
  listen_state(app);
  follow_tray_host(app);

  // A start in the background leaves the window hidden only where the tray icon is seen.
  if (!(has_background_flag(options.args) && start.onboarded && tray_reachable(*app))) {
    show_main_window(*app);
  }
  spawn_update_loop(app, options.update_loop_stop);
  migrate_model_catalog(app->state());
  return {};
}

}  // namespace morvane
