#include "app/program_hosts.h"

#include <unistd.h>

#include <cstdlib>

#include "ai/llm_download.h"
#include "ai/summaries.h"
#include "app/pending_subsystems.h"
#include "app/settings_change.h"
#include "app/state_view.h"
#include "store/history.h"
#include "util/i18n.h"

namespace morvane {

const std::filesystem::path& ProgramSpeechHost::data_dir() const {
  return app_.state().data_dir;
}

SpeechState& ProgramSpeechHost::speech_state() {
  return app_.state().speech;
}

Settings ProgramSpeechHost::settings() {
  return settings_snapshot(app_);
}

void ProgramSpeechHost::change_settings(const std::function<void(Settings&)>& change) {
  morvane::change_settings(app_, change);
}

void ProgramSpeechHost::broadcast_state() {
  morvane::broadcast_state(app_);
}

void ProgramSpeechHost::emit_event(std::string_view event, const nlohmann::ordered_json& payload) {
  morvane::emit_event(app_, event, payload);
}

HttpClient* ProgramSpeechHost::http() {
  return app_.http();
}

namespace {

constexpr auto kDictationPoll = std::chrono::milliseconds(30);
constexpr auto kDictationWaitLimit = std::chrono::seconds(300);

std::filesystem::path program_path() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

}  // namespace

const std::filesystem::path& ProgramMediaHost::data_dir() const {
  return app_.state().data_dir;
}

MediaState& ProgramMediaHost::media_state() {
  return app_.state().media;
}

std::mutex& ProgramMediaHost::long_job_lock() {
  return app_.state().long_job_lock;
}

Settings ProgramMediaHost::settings() {
  return settings_snapshot(app_);
}

DictionaryCopy ProgramMediaHost::dictionary() {
  auto store = app_.state().store.lock();
  return {clone_settings(store->settings), store->dictionary};
}

SpellChecker& ProgramMediaHost::spell_checker() {
  return *app_.platform().spell_checker;
}

void ProgramMediaHost::push_history(Entry entry) {
  {
    auto store = app_.state().store.lock();
    push_history_entry(*store, std::move(entry));
  }
  morvane::emit_event(app_, "history-changed", nullptr);
}

void ProgramMediaHost::emit_event(std::string_view event, const nlohmann::ordered_json& payload) {
  morvane::emit_event(app_, event, payload);
}

Clock& ProgramMediaHost::clock() {
  return app_.clock();
}

ProcessLauncher& ProgramMediaHost::processes() {
  return *app_.platform().processes;
}

Dialogs& ProgramMediaHost::dialogs() {
  return *app_.platform().dialogs;
}

HttpClient* ProgramMediaHost::http() {
  return app_.http();
}

std::optional<std::string> ProgramMediaHost::env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path ProgramMediaHost::temp_dir() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : dir;
}

int64_t ProgramMediaHost::process_id() {
  return int64_t(::getpid());
}

std::string ProgramMediaHost::ui_language() {
  return std::string(current_ui_language());
}

EditorScriptPlaces ProgramMediaHost::editor_script_places() {
  EditorScriptPlaces places;
  Result<std::filesystem::path> data = app_.platform().system->known_folder(KnownFolder::Data);
  if (data) places.scripts_dir = *data / "DaVinciResolve" / "Fusion" / "Scripts" / "Utility";
  places.editor_program = "/opt/resolve/bin/resolve";
  std::optional<std::string> home = env("HOME");
  places.output_dir = std::filesystem::path(home.value_or("")) / "Videos" / "Morvane" / "DaVinci";
  places.executable = program_path();
  places.template_path =
      places.executable.parent_path() / "resources" / "davinci" / "morvane_davinci.lua";
  return places;
}

EngineRef ProgramMediaHost::engine_for_language(std::string_view language) {
  SpeechState& speech = app_.state().speech;
  EngineRef whisper = speech.whisper_engine.get();
  if (language == "ru") {
    EngineRef gigaam = speech.gigaam_engine.get();
    if (gigaam && (settings().gigaam || !whisper)) return gigaam;
  }
  return whisper;
}

namespace {

// A media job's progress callback as the engines' progress interface.
class MediaProgressAdapter final : public LongAudioProgress {
 public:
  explicit MediaProgressAdapter(const MediaAudioProgress& to) : to_(to) {}
  void report(double fraction_done) override {
    if (to_) to_(fraction_done);
  }

 private:
  const MediaAudioProgress& to_;
};

}  // namespace

Result<std::vector<TranscriptSegment>> ProgramMediaHost::transcribe_long_audio(
    const EngineRef& engine, std::span<const float> samples, std::string_view language,
    const MediaAudioProgress& progress, const CancelFlag& cancel) {
  if (!engine) return err("long-audio recognition: no engine");
  MediaProgressAdapter adapter(progress);
  LongAudioJob job;
  job.language = std::string(language);
  job.progress = &adapter;
  job.cancel = cancel;
  job.dictation_active = &app_.state().speech.dictation_active;
  job.clock = &app_.clock();
  return engine->recognize_long(samples, job);
}

void ProgramMediaHost::wait_while_dictating(const CancelFlag& cancel) {
  SteadyTime limit = app_.clock().now() + kDictationWaitLimit;
  while (app_.state().dictation_phase() != DictationPhase::Idle && !cancel->load() &&
         app_.clock().now() < limit) {
    app_.clock().sleep_for(kDictationPoll);
  }
}

bool ProgramMediaHost::ai_available(MediaAiTask task) {
  ProgramAiHost ai(app_);
  return morvane::ai_available(
      ai, settings(), task == MediaAiTask::Summaries ? AiTask::Summaries : AiTask::Translation);
}

Result<std::string> ProgramMediaHost::summarize(
    std::string_view text, const std::function<void(std::string)>& on_progress) {
  ProgramAiHost ai(app_);
  Settings snapshot = settings();
  bool cloud = cloud_enabled_for_task(*app_.platform().credentials, snapshot, AiTask::Summaries);
  return summarize_text(ai_completion(ai), text, snapshot, cloud, on_progress);
}

Result<std::string> ProgramMediaHost::translate(std::string_view text, std::string_view language) {
  ProgramAiHost ai(app_);
  return translate_text(ai_completion(ai), settings(), text, english_language_name(language));
}

const std::filesystem::path& ProgramAiHost::data_dir() const {
  return app_.state().data_dir;
}

AiState& ProgramAiHost::ai_state() {
  return app_.state().ai;
}

const Platform& ProgramAiHost::platform() const {
  return app_.platform();
}

Settings ProgramAiHost::settings() {
  return settings_snapshot(app_);
}

void ProgramAiHost::change_settings(const std::function<void(Settings&)>& change) {
  morvane::change_settings(app_, change);
}

void ProgramAiHost::broadcast_state() {
  morvane::broadcast_state(app_);
}

void ProgramAiHost::emit_event(std::string_view event, const nlohmann::ordered_json& payload) {
  morvane::emit_event(app_, event, payload);
}

void ProgramAiHost::spawn_task(std::function<void(AiHost&)> task) {
  // The task keeps the App alive while it runs.
  app_.executor().post([app = app_.shared_from_this(), task = std::move(task)] {
    ProgramAiHost host(*app);
    task(host);
  });
}

Clock& ProgramSpeechHost::clock() {
  return app_.clock();
}

void ProgramSpeechHost::whisper_engine_ready() {
  ProgramAiHost ai(app_);
  auto_download_local_llm(ai);
}

std::unique_ptr<SpeechHost> ProgramSpeechHost::for_thread() {
  return std::make_unique<ProgramSpeechHost>(app_);
}

}  // namespace morvane
