// The shell's side of the subsystems' host interfaces: each looks the App's state up when it is
// called, so it may be made before the state is registered. Cheap to make; the App outlives it.
#pragma once

#include "ai/ai_host.h"
#include "app/app_state.h"
#include "media/media_host.h"
#include "meetings/meetings_host.h"
#include "speech/speech_host.h"

namespace morvane {

class ProgramSpeechHost final : public SpeechHost {
 public:
  explicit ProgramSpeechHost(App& app) : app_(app) {}

  const std::filesystem::path& data_dir() const override;
  SpeechState& speech_state() override;
  Settings settings() override;
  void change_settings(const std::function<void(Settings&)>& change) override;
  void broadcast_state() override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override;
  HttpClient* http() override;
  Clock& clock() override;
  void whisper_engine_ready() override;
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
  std::mutex& long_job_lock() override;
  Settings settings() override;
  DictionaryCopy dictionary() override;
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
  EngineRef engine_for_language(std::string_view language) override;
  Result<std::vector<TranscriptSegment>> transcribe_long_audio(const EngineRef& engine,
                                                               std::span<const float> samples,
                                                               std::string_view language,
                                                               const MediaAudioProgress& progress,
                                                               const CancelFlag& cancel) override;
  void wait_while_dictating(const CancelFlag& cancel) override;
  bool ai_available(MediaAiTask task) override;
  Result<std::string> summarize(std::string_view text,
                                const std::function<void(std::string)>& on_progress) override;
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
  Result<std::vector<TranscriptSegment>> transcribe_long_audio(
      const EngineRef& engine, std::span<const float> samples, std::string_view language,
      LongAudioProgress& progress) override;
  std::string build_srt(const std::vector<TranscriptSegment>& segments) override;
  bool summaries_available() override;
  Result<std::string> summarize(std::string_view text) override;

 private:
  App& app_;
};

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
  void spawn_task(std::function<void(AiHost&)> task) override;

 private:
  const App& app_;
};

}  // namespace morvane
