// The shared state of the running program and the application handle through which every thread
// reaches it.
//
// `AppState` is built once by the setup step, after the data files are loaded, and handed to the
// `App` (manage_state); it is never replaced. It has no lock of its own: it is made of the user
// data behind the main lock `store` and one state record per subsystem, declared in that
// subsystem's folder. Each field of a record is guarded by its own lock (`Guarded`), is atomic,
// or never changes after it is built. Take only the lock of the field you read or change, copy
// out what you need and release it at once; never call into another subsystem or broadcast the
// state while holding one.
//
// Lock order, where code holds several at once: `speech.gigaam_engine`, then
// `speech.downloading`, then `dictation.hotkey_error`, then `store` (the state view). `store`,
// the main lock, is always the last one taken: nothing takes another lock of AppState while
// holding it. No lock is re-entrant, so code that holds `store` copies settings with
// clone_settings, never with settings_snapshot.
//
// Threads and tasks carry an `AppHandle` (a shared pointer to the App), never a reference to the
// state, and look the state up when they run.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ai/ai_state.h"
#include "app/shell_services.h"
#include "app/shell_state.h"
#include "dictation/dictation_state.h"
#include "media/media_state.h"
#include "meetings/meetings_state.h"
#include "platform/page_windows.h"
#include "platform/platform.h"
#include "speech/speech_state.h"
#include "store/data_store.h"
#include "store/settings.h"
#include "text/spell.h"
#include "update/update.h"
#include "util/clock.h"
#include "util/executor.h"
#include "util/guarded.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/threads.h"
#include "util/timers.h"

namespace morvane {

class HttpClient;

struct AppState {
  AppState(std::filesystem::path data_folder, DataStore data)
      : data_dir(std::move(data_folder)), store(std::move(data)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Never changes after setup; read without a lock.
  const std::filesystem::path data_dir;
  // The main lock: all user data.
  Guarded<DataStore> store;
  DictationState dictation;
  SpeechState speech;
  MeetingsState meetings;
  AiState ai;
  // Held by whoever runs a long transcription: a media job or a meeting track.
  std::mutex long_job_lock;
  // Last: its threads are joined before the records above go away.
  MediaState media;

  DictationPhase dictation_phase() const { return dictation.dictation_phase(); }
};

// What the program is built from; each facility outlives the App.
struct AppServices {
  Platform platform;             // every facility of the desktop; platform.clock is the clock
  Executor* executor = nullptr;  // the async runtime: asynchronous commands and tasks
  // The log's ring when the program made it before the App (to keep the lines of its start);
  // the App makes its own when there is none.
  std::unique_ptr<LogRing> log;
};

class Dispatcher;

// The application: the desktop's facilities, the clock, the async runtime, the event emitter,
// the command dispatcher and the one AppState. Shared by every thread through AppHandle.
class App : public std::enable_shared_from_this<App> {
 public:
  explicit App(AppServices services);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The desktop's facilities; its spell checker is the App's cache over the desktop's checkers.
  const Platform& platform() const { return services_.platform; }
  Clock& clock() const { return *services_.platform.clock; }
  Executor& executor() const { return *services_.executor; }
  PageWindows& windows() const { return *services_.platform.windows; }
  HttpClient* http() const { return services_.platform.http; }
  // The last log lines, for the diagnostic report.
  const LogRing& log() const { return *services_.log; }
  // What every subsystem's host hands on: the data folder, the clock, the settings, the pages and
  // the notices.
  ProgramServices& program_services() const { return program_services_; }
  // The interface language while the App lives: Russian until the setup step reads the
  // settings, then the `ui_language` setting's (the system's when it is empty).
  InterfaceLanguage& language() const { return language_; }

  // Registers the one AppState of the process. A second registration is a programming error and
  // ends the program.
  void manage_state(std::unique_ptr<AppState> state);
  bool has_state() const { return state_.load() != nullptr; }
  // The registered AppState; a lookup before registration ends the program.
  AppState& state() const;

  // The update cycle's shared state: the pending update slot and its flags. One per process.
  UpdateCycle& update_cycle() { return update_cycle_; }
  const UpdateCycle& update_cycle() const { return update_cycle_; }
  // The update cycle's environment, set once by start-up; none until then.
  void set_update_env(std::shared_ptr<const UpdateEnv> env);
  std::shared_ptr<const UpdateEnv> update_env() const;

  // Held by every change of the settings for its whole run, so changes never interleave.
  std::mutex& settings_change_lock() const { return settings_change_mu_; }

  // The joined command tables of the shell and the subsystems, built on first use.
  const Dispatcher& dispatcher();

  // The shell's own shared state.
  ShellState& shell() const { return shell_; }
  // Delayed and periodic jobs on the App's clock.
  TimerService& timers() const { return timers_; }
  // The App's worker threads: loops and one-off jobs that outlive a call.
  ThreadGroup& threads() const { return threads_; }
  // At quit: drops the pending timers and joins the App's threads, waiting at most `limit` on
  // the clock for them. Idempotent.
  void shut_down(std::chrono::nanoseconds limit);

 private:
  AppServices services_;
  std::atomic<AppState*> state_{nullptr};
  std::unique_ptr<AppState> owned_state_;
  UpdateCycle update_cycle_;
  mutable std::mutex update_env_mu_;
  std::shared_ptr<const UpdateEnv> update_env_;
  mutable std::mutex settings_change_mu_;
  std::once_flag dispatcher_once_;
  std::unique_ptr<Dispatcher> dispatcher_;
  mutable ShellState shell_;
  mutable ShellServices program_services_{*this};
  std::unique_ptr<CachedSpellChecker> spell_cache_;
  mutable InterfaceLanguage language_;
  // Declared last: destroyed first, so the jobs they run still find everything above.
  mutable ThreadGroup threads_;
  mutable TimerService timers_;
};

using AppHandle = std::shared_ptr<App>;

// A copy of the live settings: takes the main lock, copies, releases. Never call it while holding
// the main lock.
Settings settings_snapshot(const App& app);

}  // namespace morvane
