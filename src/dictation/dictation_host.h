// What the dictation controller needs of the running program beyond the shared services: the
// shared records, the shell's indicator and main window, the speech engines and the AI steps.
// The shell implements it (ProgramDictationHost); tests give a scripted one over the simulated
// desktop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "dictation/dictation_sounds.h"
#include "dictation/dictation_state.h"
#include "platform/platform.h"
#include "services/program_services.h"
#include "speech/engine.h"
#include "store/data_store.h"
#include "store/settings.h"
#include "util/guarded.h"
#include "util/result.h"

namespace morvane {

// Whether a speech engine can serve a dictation that starts now.
struct SpeechReadiness {
  bool engine_loaded = false;  // whisper or GigaAM
  bool loading = false;        // a model is being loaded
  bool downloading = false;    // a speech model is being downloaded
};

// The AI tasks the dictation asks about.
enum class DictationAiTask { Modes, Translation };

// What the dictation-mode step gave back: the text to deliver and at most one notice.
struct ModeOutcome {
  std::string text;
  std::optional<std::string> notice;  // Russian source text or an already filled one
};

class DictationHost {
 public:
  explicit DictationHost(ProgramServices& services) : services_(services) {}
  virtual ~DictationHost() = default;

  // The data folder, the clock, the settings, the pages and the notices.
  ProgramServices& services() const { return services_; }

  // The records.
  virtual DictationState& state() = 0;
  virtual Guarded<DataStore>& store() = 0;  // the main lock
  // A host that a thread started now may keep; the program outlives it.
  virtual std::shared_ptr<DictationHost> share() = 0;

  // The shell.
  virtual void show_working(std::string_view text) = 0;
  virtual void hide_indicator() = 0;
  virtual void show_main_window() = 0;
  // A recording started: the indicator takes it over (a pending notice does not hide it), shows
  // the recording look and gets "phase" 1.
  virtual void show_recording() = 0;
  // Starts the level meter of the recording, which ends it through stop_dictation when the
  // microphone fails.
  virtual void start_level_meter() = 0;
  // "phase" 2 to the indicator.
  virtual void show_processing() = 0;

  // The speech engines.
  virtual SpeechReadiness speech_readiness() = 0;
  // Set while a dictation records or processes; long transcriptions step aside.
  virtual void set_dictation_active(bool active) = 0;
  virtual std::optional<SteadyTime> last_engine_use() = 0;
  virtual void set_last_engine_use(SteadyTime when) = 0;
  // The engine for a recognition language: GigaAM for "ru" when chosen or alone, else whisper.
  virtual EngineRef engine_for_language(std::string_view language) = 0;
  virtual EngineRef whisper_engine() = 0;
  virtual EngineRef gigaam_engine() = 0;
  // Waits up to 60 s while a model loads, then gives the whisper engine, or none.
  virtual EngineRef wait_for_model() = 0;
  // Runs one recognition on a thread of its own so the next one starts warm.
  virtual void start_warm_up(EngineRef engine) = 0;
  virtual Result<std::string> recognize_clip(const Engine& engine, std::span<const float> samples,
                                             std::string_view language, std::string_view hint,
                                             bool full_window) = 0;
  virtual std::string recognition_hint(const Settings& settings,
                                       const std::vector<Replacement>& dictionary,
                                       std::string_view language) = 0;
  // Cloud recognition: whether an OpenAI key is stored, and the recognition itself.
  virtual bool cloud_stt_key_stored() = 0;
  virtual Result<std::string> cloud_transcribe(std::span<const float> samples,
                                               std::string_view language, std::string_view hint,
                                               const Settings& settings) = 0;
  // For the timing log line: the compute device and the GPU load ("?" when unknown).
  virtual std::string compute_device_label() = 0;
  virtual std::string gpu_load_text() = 0;

  // The AI steps; each blocks until its request is done.
  virtual ModeOutcome apply_dictation_mode(std::string_view text, const Settings& settings,
                                           const std::vector<Snippet>& snippets,
                                           bool prompt_once) = 0;
  // The cloud serves the task, or else the local model is ready.
  virtual bool ai_available(const Settings& settings, DictationAiTask task) = 0;
  virtual Result<std::string> rewrite(std::string_view text, std::string_view instruction,
                                      const Settings& settings) = 0;
  // Translates into the language of a code ("en", "de", ...).
  virtual Result<std::string> translate(const Settings& settings, std::string_view text,
                                        std::string_view language_code) = 0;
  // The language a selection is translated into: `translate_to`, or the other way when the
  // selection is already written in that language's script.
  virtual std::string selection_target_language(std::string_view selection,
                                                const Settings& settings) = 0;

 private:
  ProgramServices& services_;
};

}  // namespace morvane
