// The shared state of the running program and the application handle through which every thread
// reaches it.
//
// `AppState` is built once by the setup step, after the data files are loaded, and handed to the
// `App` (manage_state); it is never replaced. It has no lock of its own: each field is guarded
// by its own lock (`Guarded`), is atomic, or never changes after it is built. Take only the lock
// of the field you read or change, copy out what you need and release it at once; never call
// into another subsystem or broadcast the state while holding one.
//
// Lock order, where code holds several at once: `gigaam_engine`, then `downloading`, then
// `hotkey_error`, then `store` (the state view); `last_text`, then `store` (paste-last);
// `meetings_list`, then `meeting_progress` (the meetings view). `store`, the main lock, is always
// the last one taken: nothing takes another lock of AppState while holding it. No lock is
// re-entrant, so code that holds `store` copies settings with clone_settings, never with
// settings_snapshot.
//
// Threads and tasks carry an `AppHandle` (a shared pointer to the App), never a reference to the
// state, and look the state up when they run.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/update.h"
#include "dictation/last_paste.h"
#include "dictation/phase.h"
#include "dictation/recorder.h"
#include "dictation/window_handle.h"
#include "media/media_job.h"
#include "meetings/meeting.h"
#include "platform/page_windows.h"
#include "platform/platform.h"
#include "speech/engine.h"
#include "store/data_store.h"
#include "store/settings.h"
#include "util/clock.h"
#include "util/executor.h"

namespace morvane {

class HttpClient;

// A value behind its own small mutex. std::mutex has no poisoned state: a thread that fails while
// holding it leaves the value usable for everyone else.
template <class T>
class Guarded {
 public:
  // The value while the lock is held; releases it when it goes away.
  class Locked {
   public:
    Locked(std::mutex& mu, T& value) : lock_(mu), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked lock() { return Locked(mu_, value_); }
  T get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return value_;
  }
  void set(T value) {
    std::lock_guard<std::mutex> lock(mu_);
    value_ = std::move(value);
  }
  // Replaces the value and returns the old one.
  T exchange(T value) {
    std::lock_guard<std::mutex> lock(mu_);
    std::swap(value_, value);
    return value;
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

struct AppState {
  AppState(std::filesystem::path data_folder, DataStore data, Recorder mic = new_recorder())
      : data_dir(std::move(data_folder)), store(std::move(data)), recorder(std::move(mic)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Never changes after setup; read without a lock.
  const std::filesystem::path data_dir;
  // The main lock: all user data.
  Guarded<DataStore> store;
  Guarded<Recorder> recorder;
  // The loaded engines; null when none.
  Guarded<EngineRef> whisper_engine;
  Guarded<EngineRef> gigaam_engine;
  Guarded<std::optional<SteadyTime>> last_warm_up;
  Guarded<std::optional<SteadyTime>> hotkey_pressed_at;
  Guarded<std::optional<SteadyTime>> recording_started_at;
  // Id of the speech model being downloaded.
  Guarded<std::optional<std::string>> downloading;
  // The selection captured for a voice edit, waiting for the spoken instruction.
  Guarded<std::optional<std::string>> edit_source_text;
  // A stop, a cancel while processing and the processing time-out increment it; a pipeline
  // delivers its text only while it is unchanged.
  std::atomic<uint64_t> dictation_generation{0};
  Guarded<WindowHandle> target_window{kNoWindow};
  Guarded<std::optional<std::string>> last_text;
  Guarded<std::optional<LastPaste>> last_paste;
  Guarded<std::vector<MediaJob>> jobs;
  std::atomic<uint64_t> next_job_id{1};  // fetch_add(1) gives a new job's id
  Guarded<std::optional<SteadyTime>> last_media_emit;
  // Held while one long transcription runs; guards no data.
  std::mutex long_job_lock;
  std::atomic<bool> file_worker_running{false};
  // Held while a link job prepares the downloader tools; guards no data.
  std::mutex tools_lock;
  // The text of the last failed hot-key registration.
  Guarded<std::optional<std::string>> hotkey_error;
  Guarded<std::vector<Meeting>> meetings_list;
  Guarded<std::optional<MeetingRecording>> meeting_recording;
  Guarded<std::optional<std::string>> prompted_call_app;
  // Meeting id -> overall transcription progress from 0 to 1.
  Guarded<std::map<std::string, double>> meeting_progress;
  std::atomic<bool> model_loading{false};
  std::atomic<uint8_t> phase{static_cast<uint8_t>(DictationPhase::Idle)};
  std::atomic<bool> note_mode{false};
  std::atomic<bool> translate_once{false};
  std::atomic<bool> prompt_once{false};
  std::atomic<bool> selection_busy{false};
  std::atomic<bool> command_mode{false};

  DictationPhase dictation_phase() const { return static_cast<DictationPhase>(phase.load()); }
};

// What the program is built from; each facility outlives the App.
struct AppServices {
  Platform platform;               // every facility of the desktop; platform.clock is the clock
  Executor* executor = nullptr;    // the async runtime: asynchronous commands and tasks
  PageWindows* windows = nullptr;  // the windows and the events sent to pages and listeners
  HttpClient* http = nullptr;      // the network client; null where there is no network
};

// The application: the desktop's facilities, the clock, the async runtime, the event emitter and
// the one AppState. Shared by every thread through AppHandle.
class App {
 public:
  explicit App(AppServices services);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Platform& platform() const { return services_.platform; }
  Clock& clock() const { return *services_.platform.clock; }
  Executor& executor() const { return *services_.executor; }
  PageWindows& windows() const { return *services_.windows; }
  HttpClient* http() const { return services_.http; }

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

 private:
  AppServices services_;
  std::atomic<AppState*> state_{nullptr};
  std::unique_ptr<AppState> owned_state_;
  UpdateCycle update_cycle_;
  mutable std::mutex update_env_mu_;
  std::shared_ptr<const UpdateEnv> update_env_;
};

using AppHandle = std::shared_ptr<App>;

// A copy of the live settings: takes the main lock, copies, releases. Never call it while holding
// the main lock.
Settings settings_snapshot(const App& app);

// Events: to every window and the host's own listeners, or to one window's page only. A failed
// emit is ignored.
void emit_event(const App& app, std::string_view event, const nlohmann::ordered_json& payload);
void emit_to_window(const App& app, std::string_view label, std::string_view event,
                    const nlohmann::ordered_json& payload);

}  // namespace morvane
