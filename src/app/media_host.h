// Media transcription's side of the program. Summaries and translations go through the AI
// subsystem's completion (the cloud for the task, else the local model).
#pragma once

#include "app/app_state.h"
#include "media/decode.h"
#include "media/media_host.h"

namespace morvane {

// Implements the media interface on top of a running App. It owns no data of its own: state and
// locks are the App's, so several instances act on the same jobs.
class ProgramMediaHost final : public MediaHost {
 public:
  explicit ProgramMediaHost(App& app) : MediaHost(app.program_services()), app_(app) {}

  MediaState& media_state() override;
  // The meetings' host returns this same mutex, so holding it keeps long jobs of both kinds from
  // overlapping.
  std::mutex& long_job_lock() override;
  // Returns a copy, which later edits to the store do not change.
  DictionaryCopy dictionary() override;
  void push_history(Entry entry) override;
  std::optional<std::string> env(std::string_view name) override;
  std::filesystem::path temp_dir() override;
  int64_t process_id() override;
  std::string ui_language() override;
  EditorScriptPlaces editor_script_places() override;
  EngineRef engine_for_language(std::string_view language) override;
  // Blocks while a model loads; the flag is passed down so that the wait can be given up.
  EngineRef wait_for_loading_engine(std::string_view language, const CancelFlag& cancel) override;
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
  // Not owned: the App must outlive this host and whatever shares it.
  App& app_;
};

}  // namespace morvane
