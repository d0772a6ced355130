// The shell's side of the subsystems' host interfaces: each looks the App's state up when it is
// called, so it may be made before the state is registered. Cheap to make; the App outlives it.
#pragma once

#include "ai/ai_host.h"
#include "app/app_state.h"
#include "dictation/dictation_host.h"
#include "media/media_host.h"
#include "meetings/meetings_host.h"
#include "speech/speech_host.h"

namespace morvane {

// The speech subsystem's side of the program. Hosts made for different threads reach the same
// engines and settings, since these stay in the App and not in the host.
class ProgramSpeechHost final : public SpeechHost {
 public:
  explicit ProgramSpeechHost(App& app) : app_(app) {}

  // Refers into the App's state, so the state must be registered by the time of the call.
  const std::filesystem::path& data_dir() const override;
  SpeechState& speech_state() override;
  // A copy from the moment of the call. Editing it changes nothing in the program; that takes
  // change_settings.
  Settings settings() override;
  void change_settings(const std::function<void(Settings&)>& change) override;
  void broadcast_state() override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override;
  HttpClient* http() override;
  Clock& clock() override;
  void whisper_engine_ready() override;
  // The caller owns the new host, so a thread can keep it after this one is gone. It does not keep
  // the App alive.
  std::unique_ptr<SpeechHost> for_thread() override;

 private:
  App& app_;
};

// Media transcription's side of the program. Summaries and translations go through the AI
// subsystem's completion (the cloud for the task, else the local model).
class ProgramMediaHost final : public MediaHost {
 public:
  explicit ProgramMediaHost(App& app) : app_(app) {}

  const std::filesystem::path& data_dir() const override;
  MediaState& media_state() override;
  // The same mutex that ProgramMeetingsHost hands out, so a media job holding it keeps a meeting's
  // long job waiting, and the other way round. The caller does the locking; the host never does.
  std::mutex& long_job_lock() override;
  Settings settings() override;
  DictionaryCopy dictionary() override;
  // The platform must have a spell checker, as the pointer is followed without a check. The same
  // goes for the process launcher and the dialogs.
  SpellChecker& spell_checker() override;
  void push_history(Entry entry) override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override;
  Clock& clock() override;
  ProcessLauncher& processes() override;
  Dialogs& dialogs() override;
  HttpClient* http() override;
  std::optional<std::string> env(std::string_view name) override;
  std::filesystem::path temp_dir() override;
  int64_t process_id() override;
  std::string ui_language() override;
  EditorScriptPlaces editor_script_places() override;
  // Null when no loaded engine suits the language.
  EngineRef engine_for_language(std::string_view language) override;
  // Blocks for up to a minute while a model loads. A null cancel is allowed and means the wait
  // cannot be cut short; the result may still be null.
  EngineRef wait_for_loading_engine(std::string_view language, const CancelFlag& cancel) override;
  // A null engine gives an error result. An empty progress callback is allowed.
  Result<std::vector<TranscriptSegment>> transcribe_long_audio(const EngineRef& engine,
                                                               std::span<const float> samples,
                                                               std::string_view language,
                                                               const MediaAudioProgress& progress,
                                                               const CancelFlag& cancel) override;
  // Needs a cancel flag that is not null, unlike wait_for_loading_engine. Returns after five
  // minutes at the latest, even if the dictation goes on.
  void wait_while_dictating(const CancelFlag& cancel) override;
  bool ai_available(MediaAiTask task) override;
  Result<std::string> summarize(std::string_view text,
                                const std::function<void(std::string)>& on_progress) override;
  // Works with the settings at the time of the call, while the dictation host's translate takes
  // them from its caller.
  Result<std::string> translate(std::string_view text, std::string_view language) override;

 private:
  App& app_;
};

// The meetings' side of the program. Decoding and subtitles come from media transcription,
// summaries from the AI subsystem's completion.
class ProgramMeetingsHost final : public MeetingsHost {
 public:
  explicit ProgramMeetingsHost(App& app) : app_(app) {}

  const std::filesystem::path& data_dir() const override;
  MeetingsState& meetings_state() override;
  Clock& clock() override;
  std::mutex& long_job_lock() override;
  Settings settings() override;
  // A copy, so it can be read without holding the store's lock.
  std::vector<Replacement> dictionary() override;
  SpellChecker& spell_checker() override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override;
  Clipboard& clipboard() override;
  Opener& opener() override;
  Dialogs& dialogs() override;
  void spawn(std::string_view name, std::function<void()> body) override;
  bool any_engine_loaded() override;
  EngineRef engine_for_language(std::string_view language) override;
  Result<std::vector<float>> decode_audio_file(const std::filesystem::path& path) override;
  // Takes no cancel flag: once started, it runs until the engine returns. The progress object must
  // live until then.
  Result<std::vector<TranscriptSegment>> transcribe_long_audio(
      const EngineRef& engine, std::span<const float> samples, std::string_view language,
      LongAudioProgress& progress) override;
  std::string build_srt(const std::vector<TranscriptSegment>& segments) override;
  bool summaries_available() override;
  Result<std::string> summarize(std::string_view text) override;

 private:
  App& app_;
};

// The AI subsystem's side of the program, and the host the others build for their own AI steps. It
// takes a const App because a task started by spawn_task holds the App as a shared pointer to
// const and makes its host from that.
class ProgramAiHost final : public AiHost {
 public:
  explicit ProgramAiHost(const App& app) : app_(app) {}

  const std::filesystem::path& data_dir() const override;
  AiState& ai_state() override;
  const Platform& platform() const override;
  Settings settings() override;
  void change_settings(const std::function<void(Settings&)>& change) override;
  void broadcast_state() override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override;
  // The task runs later on the App's executor and gets a host that is valid only during its call,
  // so it should capture no reference to the host that started it.
  void spawn_task(std::function<void(AiHost&)> task) override;

 private:
  const App& app_;
};

// The dictation controller's side of the program: the shell's indicator, sounds and notices, the
// speech engines and the AI steps.
class ProgramDictationHost final : public DictationHost {
 public:
  explicit ProgramDictationHost(App& app) : app_(app) {}

  DictationState& state() override;
  // Hands out the guarded store itself and not a copy, so the caller locks it and decides how long
  // the lock is held.
  Guarded<DataStore>& store() override;
  const Platform& platform() override;
  Clock& clock() override;
  Settings settings() override;
  void change_settings(const std::function<void(Settings&)>& change) override;
  // A second host on the same App, for work that may outlast this one. It shares the App by
  // reference and so does not extend its life.
  std::shared_ptr<DictationHost> share() override;
  void spawn(std::string_view name, std::function<void()> body) override;
  void after(std::chrono::nanoseconds delay, std::function<void()> fn) override;

  void play_sound(DictationSound sound, float volume) override;
  void show_notice(const std::string& text) override;
  void show_working(std::string_view text) override;
  void hide_indicator() override;
  void show_main_window() override;
  void show_recording() override;
  void start_level_meter() override;
  void show_processing() override;
  void broadcast_state() override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override;

  SpeechReadiness speech_readiness() override;
  // Has to be set back to false when the dictation ends, since long jobs watch this flag.
  void set_dictation_active(bool active) override;
  std::optional<SteadyTime> last_engine_use() override;
  void set_last_engine_use(SteadyTime when) override;
  // Follows the same rule as for media and meetings, so one language gives the same engine in all
  // three.
  EngineRef engine_for_language(std::string_view language) override;
  EngineRef whisper_engine() override;
  EngineRef gigaam_engine() override;
  // Blocks for up to a minute with no way to cancel. Returns whisper or null, never GigaAM.
  EngineRef wait_for_model() override;
  void start_warm_up(EngineRef engine) override;
  // The caller chooses the engine and must keep it alive for the length of the call.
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

  // May call show_working along the way. Besides the text, the outcome carries a notice for the
  // caller to deal with.
  ModeOutcome apply_dictation_mode(std::string_view text, const Settings& settings,
                                   const std::vector<Snippet>& snippets, bool prompt_once) override;
  bool ai_available(const Settings& settings, DictationAiTask task) override;
  Result<std::string> rewrite(std::string_view text, std::string_view instruction,
                              const Settings& settings) override;
  // The settings come first here, and the text and the language code share a type, so swapping
  // those two would still compile.
  Result<std::string> translate(const Settings& settings, std::string_view text,
                                std::string_view language_code) override;
  // Picks a language for translating selected text so that a selection already in the target's
  // script is not sent back to the same target.
  std::string selection_target_language(std::string_view selection,
                                        const Settings& settings) override;

 private:
  App& app_;
};

}  // namespace morvane
