// The dictation controller's side of the program: the shell's indicator, sounds and notices, the
// speech engines and the AI steps. Looks the App's state up when it is called.
#pragma once

#include "app/app_state.h"
#include "dictation/dictation_host.h"

namespace morvane {

// Adds nothing but a reference to the App to its base, so several hosts of one App work on the
// same dictation and speech state, and one can be built for a single call. The App must outlive
// every host.
class ProgramDictationHost final : public DictationHost {
 public:
  explicit ProgramDictationHost(App& app) : DictationHost(app.program_services()), app_(app) {}

  DictationState& state() override;
  Guarded<DataStore>& store() override;
  // For work that outlasts a host on the stack: returns a new host on the heap, not an owner of
  // this one.
  std::shared_ptr<DictationHost> share() override;

  void show_working(std::string_view text) override;
  void hide_indicator() override;
  void show_main_window() override;
  void show_recording() override;
  void start_level_meter() override;
  void show_processing() override;

  SpeechReadiness speech_readiness() override;
  void set_dictation_active(bool active) override;
  std::optional<SteadyTime> last_engine_use() override;
  void set_last_engine_use(SteadyTime when) override;
  EngineRef engine_for_language(std::string_view language) override;
  // Null while that engine is not loaded, as is the GigaAM one below, so callers must check.
  EngineRef whisper_engine() override;
  EngineRef gigaam_engine() override;
  // Blocks the calling thread while a model loads, up to about a minute, so a call on the event
  // loop's thread would hold up every queued job.
  EngineRef wait_for_model() override;
  void start_warm_up(EngineRef engine) override;
  Result<std::string> recognize_clip(const Engine& engine, std::span<const float> samples,
                                     std::string_view language, std::string_view hint,
                                     bool full_window) override;
  std::string recognition_hint(const Settings& settings, const std::vector<Replacement>& dictionary,
                               std::string_view language) override;
  bool cloud_stt_key_stored() override;
  Result<std::string> cloud_transcribe(std::span<const float> samples, std::string_view language,
                                       std::string_view hint, const Settings& settings) override;
  std::string compute_device_label() override;
  std::string gpu_load_text() override;

  ModeOutcome apply_dictation_mode(std::string_view text, const Settings& settings,
                                   const std::vector<Snippet>& snippets, bool prompt_once) override;
  bool ai_available(const Settings& settings, DictationAiTask task) override;
  Result<std::string> rewrite(std::string_view text, std::string_view instruction,
                              const Settings& settings) override;
  Result<std::string> translate(const Settings& settings, std::string_view text,
                                std::string_view language_code) override;
  // The result is a language code, the form in which translate() takes its target.
  std::string selection_target_language(std::string_view selection,
                                        const Settings& settings) override;

 private:
  App& app_;
};

}  // namespace morvane
