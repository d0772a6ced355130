/*
 * Connects media transcription to the App: shared state, the store, the speech engines and the AI
 * functions. Most methods forward to the App or to a free function. The store is locked just long
 * enough to copy from it or add to it. Waiting for a model or a dictation blocks the calling
 * thread, so the caller supplies a cancel flag.
 */
#include "app/media_host.h"

#include <unistd.h>

#include <cstdlib>

#include "ai/providers.h"
#include "ai/summaries.h"
#include "app/ai_host.h"
#include "app/engine_access.h"
#include "services/events.h"
#include "store/history.h"
#include "util/i18n.h"
#include "util/program_files.h"

namespace morvane {

namespace {

constexpr auto kDictationPoll = std::chrono::milliseconds(30);
constexpr auto kDictationWaitLimit = std::chrono::seconds(300);

std::filesystem::path program_path() {
  // The error_code overload reports failure without throwing; the result is then an empty path.
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

std::optional<std::string> program_env(std::string_view name) {
  // The copy supplies the terminating null that a string_view need not have. An unset variable
  // gives no value, while one set to nothing gives an empty string.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path program_temp_dir() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : dir;
}

// A media job's progress callback as the engines' progress interface.
class MediaProgressAdapter final : public LongAudioProgress {
 public:
  // Keeps a reference, not a copy, so the callback must outlive the adapter.
  explicit MediaProgressAdapter(const MediaAudioProgress& to) : to_(to) {}
  void report(double fraction_done) override {
    if (to_) to_(fraction_done);
  }

 private:
  const MediaAudioProgress& to_;
};

}  // namespace

MediaState& ProgramMediaHost::media_state() {
  return app_.state().media;
}

std::mutex& ProgramMediaHost::long_job_lock() {
  return app_.state().long_job_lock;
}

DictionaryCopy ProgramMediaHost::dictionary() {
  auto store = app_.state().store.lock();
  // Settings and dictionary are copied under one lock, so both come from the same moment.
  return {clone_settings(store->settings), store->dictionary};
}

void ProgramMediaHost::push_history(Entry entry) {
  {
    // The inner scope releases the store before the event goes out, so a listener that reads the
    // history does not meet a lock held here.
    auto store = app_.state().store.lock();
    push_history_entry(*store, std::move(entry));
  }
  emit(services(), HistoryChanged{});
}

std::optional<std::string> ProgramMediaHost::env(std::string_view name) {
  return program_env(name);
}

std::filesystem::path ProgramMediaHost::temp_dir() {
  return program_temp_dir();
}

int64_t ProgramMediaHost::process_id() {
  return int64_t(::getpid());
}

std::string ProgramMediaHost::ui_language() {
  return std::string(current_ui_language());
}

// A known folder that cannot be found leaves its field at the default; the other places are still
// filled in.
EditorScriptPlaces ProgramMediaHost::editor_script_places() {
  EditorScriptPlaces places;
  Result<std::filesystem::path> data = app_.platform().system->known_folder(KnownFolder::Data);
  if (data) places.scripts_dir = *data / "DaVinciResolve" / "Fusion" / "Scripts" / "Utility";
  places.editor_program = "/opt/resolve/bin/resolve";
  Result<std::filesystem::path> videos = app_.platform().system->known_folder(KnownFolder::Videos);
  if (videos) places.output_dir = *videos / "Morvane" / "DaVinci";
  places.executable = program_path();
  // Derived from the executable's path, so it must come after that field is set.
  places.template_path =
      program_files_for(places.executable).resources_dir / "davinci" / "morvane_davinci.lua";
  return places;
}

EngineRef ProgramMediaHost::engine_for_language(std::string_view language) {
  return loaded_engine_for(app_, language);
}

EngineRef ProgramMediaHost::wait_for_loading_engine(std::string_view language,
                                                    const CancelFlag& cancel) {
  // The wait has no result. The lookup follows it in every case, also after a cancel, and returns
  // what it finds then.
  wait_while_model_loads(app_, cancel.get());
  return loaded_engine_for(app_, language);
}

Result<std::vector<TranscriptSegment>> ProgramMediaHost::transcribe_long_audio(
    const EngineRef& engine, std::span<const float> samples, std::string_view language,
    const MediaAudioProgress& progress, const CancelFlag& cancel) {
  // Lives on the stack, which suffices because `progress` is used during the recognition call.
  MediaProgressAdapter adapter(progress);
  return recognize_long(app_, engine, samples, language, adapter, cancel);
}

void ProgramMediaHost::wait_while_dictating(const CancelFlag& cancel) {
  // The wait ends when dictation is idle, on cancel, or after 300 seconds, and the caller is not
  // told which. With a 30 ms poll, a cancel is noticed at the next wake-up. `cancel` is
  // dereferenced, so it must not be null.
  SteadyTime limit = app_.clock().now() + kDictationWaitLimit;
  while (app_.state().dictation_phase() != DictationPhase::Idle && !cancel->load() &&
         app_.clock().now() < limit) {
    app_.clock().sleep_for(kDictationPoll);
  }
}

bool ProgramMediaHost::ai_available(MediaAiTask task) {
  ProgramAiHost ai(app_);
  // The qualifier is needed because the member of the same name hides the free function. Any task
  // other than Summaries is asked about as Translation.
  return morvane::ai_available(
      ai, services().settings(),
      task == MediaAiTask::Summaries ? AiTask::Summaries : AiTask::Translation);
}

Result<std::string> ProgramMediaHost::summarize(
    std::string_view text, const std::function<void(std::string)>& on_progress) {
  return summarize_with_ai(app_, text, on_progress);
}

Result<std::string> ProgramMediaHost::translate(std::string_view text, std::string_view language) {
  ProgramAiHost ai(app_);
  // The language code is turned into its English name before it reaches the translation function.
  return translate_text(ai_completion(ai), services().settings(), text,
                        english_language_name(language));
}

}  // namespace morvane
