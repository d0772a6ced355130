/*
 * Connects the subsystems' host interfaces to the running App. The methods mostly forward to its
 * state, platform, clock and threads, or to free functions of the speech, media and AI code, and a
 * host stores no more than a reference to the App. That makes hosts cheap enough to build on the
 * stack for one call, as the media, meetings and dictation hosts do with the AI host. Engine
 * choice, long recognition and summaries sit in shared helpers, so the hosts that need them decide
 * alike. Long jobs and dictation meet in the speech state's dictation_active flag, which dictation
 * sets and long jobs are given to watch.
 */
#include "app/program_hosts.h"

#include <unistd.h>

#include <cstdlib>

#include "ai/apply_mode.h"
#include "ai/cloud_stt.h"
#include "ai/llm_download.h"
#include "ai/modes.h"
#include "ai/providers.h"
#include "ai/summaries.h"
#include "app/dictation_entry.h"
#include "app/indicator.h"
#include "app/level_meter.h"
#include "app/main_window.h"
#include "app/settings_change.h"
#include "app/sounds.h"
#include "app/state_view.h"
#include "dictation/wav.h"
#include "media/decode.h"
#include "media/subtitles.h"
#include "speech/clip_recognition.h"
#include "speech/compute_device.h"
#include "speech/engine_loading.h"
#include "speech/recognition_hint.h"
#include "store/history.h"
#include "util/i18n.h"
#include "util/program_files.h"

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
  // The qualification is needed: inside the class the plain name finds the member function, which
  // hides the free function of the same name. The same holds for the other forwarding calls
  // written this way.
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

// The limit covers one whole wait, not one poll: 300 s in steps of 30 ms is at most about 10,000
// checks.
constexpr auto kDictationPoll = std::chrono::milliseconds(30);
constexpr auto kDictationWaitLimit = std::chrono::seconds(300);
constexpr auto kModelWaitLimit = std::chrono::seconds(60);
constexpr auto kModelWaitPoll = std::chrono::milliseconds(100);

// Waits while a speech model is being loaded, at most a minute; a raised `cancel` ends the wait.
void wait_while_model_loads(App& app, const std::atomic<bool>* cancel = nullptr) {
  SpeechState& speech = app.state().speech;
  const SteadyTime started = app.clock().now();
  // All conditions are tested before the first sleep, so with no load under way this returns at
  // once. The caller is not told which condition ended the wait and has to look at the engine
  // slots again. A raised cancel is noticed within one poll, about 100 ms.
  while (speech.model_loading && app.clock().now() - started < kModelWaitLimit &&
         !(cancel && cancel->load())) {
    app.clock().sleep_for(kModelWaitPoll);
  }
}

std::filesystem::path program_path() {
  // The error_code overload keeps a failed lookup from throwing; the caller gets an empty path
  // instead.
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
  // The lock is held until the return value is built, so the settings and the dictionary belong to
  // the same moment. Two separate reads could pair old settings with a new dictionary.
  auto store = app_.state().store.lock();
  return {clone_settings(store->settings), store->dictionary};
}

SpellChecker& ProgramMediaHost::spell_checker() {
  return *app_.platform().spell_checker;
}

// The inner block releases the store before the event goes out. Whatever the event sets off can
// then lock the store and find the new entry, without waiting for this call to finish.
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
  // getenv needs a terminated string and a string_view does not promise one, hence the temporary
  // copy. A variable that is set but empty gives an empty string, while an unset one gives
  // nullopt.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path ProgramMediaHost::temp_dir() {
  // The lookup fails, for example, when TMPDIR names something that is not a directory. The
  // callers then still get a usable path and no exception.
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
  // A folder the system cannot name leaves its field empty and the rest is still filled in, so a
  // caller has to check scripts_dir and output_dir before using them.
  EditorScriptPlaces places;
  Result<std::filesystem::path> data = app_.platform().system->known_folder(KnownFolder::Data);
  // With a data folder of /home/u/.local/share this gives
  // /home/u/.local/share/DaVinciResolve/Fusion/Scripts/Utility.
  if (data) places.scripts_dir = *data / "DaVinciResolve" / "Fusion" / "Scripts" / "Utility";
  // A fixed path; whether a program is there is not checked here.
  places.editor_program = "/opt/resolve/bin/resolve";
  Result<std::filesystem::path> videos = app_.platform().system->known_folder(KnownFolder::Videos);
  if (videos) places.output_dir = *videos / "Morvane" / "DaVinci";
  // Has to be set before template_path, which is worked out from it.
  places.executable = program_path();
  places.template_path =
      program_files_for(places.executable).resources_dir / "davinci" / "morvane_davinci.lua";
  return places;
}

namespace {

// For "ru" the GigaAM engine when it is loaded and either chosen or the only one; else whisper.
EngineRef loaded_engine_for(App& app, std::string_view language) {
  SpeechState& speech = app.state().speech;
  // Each slot is read once into a local, so the engine that is tested is also the one returned,
  // even if another thread changes the slot in between.
  EngineRef whisper = speech.whisper_engine.get();
  if (language == "ru") {
    EngineRef gigaam = speech.gigaam_engine.get();
    // With both engines loaded the setting decides; with only GigaAM loaded it is used even when
    // the setting is off. For example, "ru" with the setting off gives whisper if that is loaded
    // and GigaAM if it is not. The settings are copied only when GigaAM is there to choose.
    if (gigaam && (settings_snapshot(app).gigaam || !whisper)) return gigaam;
  }
  // Every language other than exactly "ru" ends here, "auto" included. The result is null when
  // whisper is not loaded, even if GigaAM is.
  return whisper;
}

// A long recognition whose cancel flag nobody raises unless given one.
Result<std::vector<TranscriptSegment>> recognize_long(App& app, const EngineRef& engine,
                                                      std::span<const float> samples,
                                                      std::string_view language,
                                                      LongAudioProgress& progress,
                                                      CancelFlag cancel) {
  // The engine lookups may return null, so a caller can pass their result straight in and get an
  // error back.
  if (!engine) return err("long-audio recognition: no engine");
  LongAudioJob job;
  job.language = std::string(language);
  // The job holds plain pointers to the progress object, the flag and the clock. The progress
  // object belongs to the caller and has to live until the recognition returns.
  job.progress = &progress;
  job.cancel = std::move(cancel);
  // The address is passed and not the value, so the engine can notice a dictation that begins
  // after the long job has started.
  job.dictation_active = &app.state().speech.dictation_active;
  job.clock = &app.clock();
  return engine->recognize_long(samples, job);
}

Result<std::string> summarize_with_ai(App& app, std::string_view text,
                                      const std::function<void(std::string)>& on_progress) {
  ProgramAiHost ai(app);
  // One snapshot serves both the choice of cloud or local and the summary itself, so a settings
  // change in between cannot make the two disagree.
  Settings snapshot = settings_snapshot(app);
  bool cloud = cloud_enabled_for_task(*app.platform().credentials, snapshot, AiTask::Summaries);
  return summarize_text(ai_completion(ai), text, snapshot, cloud, on_progress);
}

}  // namespace

EngineRef ProgramMediaHost::engine_for_language(std::string_view language) {
  return loaded_engine_for(app_, language);
}

EngineRef ProgramMediaHost::wait_for_loading_engine(std::string_view language,
                                                    const CancelFlag& cancel) {
  // The engine is looked up only after the wait, because the load may have filled the slot
  // meanwhile. The lookup also follows a timeout or a cancel, so the result may be null or an
  // engine that was loaded before.
  wait_while_model_loads(app_, cancel.get());
  return loaded_engine_for(app_, language);
}

namespace {

// A media job's progress callback as the engines' progress interface.
class MediaProgressAdapter final : public LongAudioProgress {
 public:
  explicit MediaProgressAdapter(const MediaAudioProgress& to) : to_(to) {}
  void report(double fraction_done) override {
    // An empty callback is allowed; its reports are dropped. Calling an empty std::function would
    // throw.
    if (to_) to_(fraction_done);
  }

 private:
  // A reference and not a copy, so the callback must outlive the adapter.
  const MediaAudioProgress& to_;
};

}  // namespace

Result<std::vector<TranscriptSegment>> ProgramMediaHost::transcribe_long_audio(
    const EngineRef& engine, std::span<const float> samples, std::string_view language,
    const MediaAudioProgress& progress, const CancelFlag& cancel) {
  // Lives on this stack frame, which is enough because the recognition hands back its result
  // before the frame ends.
  MediaProgressAdapter adapter(progress);
  return recognize_long(app_, engine, samples, language, adapter, cancel);
}

void ProgramMediaHost::wait_while_dictating(const CancelFlag& cancel) {
  // The deadline is fixed once, so several dictations in a row share the same five minutes and do
  // not each start a new limit.
  SteadyTime limit = app_.clock().now() + kDictationWaitLimit;
  // Any phase but Idle counts, so the wait also covers the processing after a recording. When the
  // limit passes the function simply returns, and the long job goes on beside the dictation.
  while (app_.state().dictation_phase() != DictationPhase::Idle && !cancel->load() &&
         app_.clock().now() < limit) {
    app_.clock().sleep_for(kDictationPoll);
  }
}

bool ProgramMediaHost::ai_available(MediaAiTask task) {
  ProgramAiHost ai(app_);
  // The media side has its own task type. Every value other than Summaries is treated as a
  // translation.
  return morvane::ai_available(
      ai, settings(), task == MediaAiTask::Summaries ? AiTask::Summaries : AiTask::Translation);
}

Result<std::string> ProgramMediaHost::summarize(
    std::string_view text, const std::function<void(std::string)>& on_progress) {
  return summarize_with_ai(app_, text, on_progress);
}

Result<std::string> ProgramMediaHost::translate(std::string_view text, std::string_view language) {
  ProgramAiHost ai(app_);
  // The text goes out with the English name of the language and not with the value the caller
  // passed.
  return translate_text(ai_completion(ai), settings(), text, english_language_name(language));
}

const std::filesystem::path& ProgramMeetingsHost::data_dir() const {
  return app_.state().data_dir;
}

MeetingsState& ProgramMeetingsHost::meetings_state() {
  return app_.state().meetings;
}

Clock& ProgramMeetingsHost::clock() {
  return app_.clock();
}

std::mutex& ProgramMeetingsHost::long_job_lock() {
  return app_.state().long_job_lock;
}

Settings ProgramMeetingsHost::settings() {
  return settings_snapshot(app_);
}

std::vector<Replacement> ProgramMeetingsHost::dictionary() {
  // The temporary lock lasts until the end of the return statement, so the dictionary is copied
  // while the store is still locked.
  return app_.state().store.lock()->dictionary;
}

SpellChecker& ProgramMeetingsHost::spell_checker() {
  return *app_.platform().spell_checker;
}

void ProgramMeetingsHost::emit_event(std::string_view event,
                                     const nlohmann::ordered_json& payload) {
  morvane::emit_event(app_, event, payload);
}

Clipboard& ProgramMeetingsHost::clipboard() {
  return *app_.platform().clipboard;
}

Opener& ProgramMeetingsHost::opener() {
  return *app_.platform().opener;
}

Dialogs& ProgramMeetingsHost::dialogs() {
  return *app_.platform().dialogs;
}

void ProgramMeetingsHost::spawn(std::string_view name, std::function<void()> body) {
  app_.threads().spawn(name, std::move(body));
}

bool ProgramMeetingsHost::any_engine_loaded() {
  SpeechState& speech = app_.state().speech;
  // True does not mean that engine_for_language will find an engine: with only GigaAM loaded this
  // is true, yet "en" gives null.
  return speech.whisper_engine.get() != nullptr || speech.gigaam_engine.get() != nullptr;
}

EngineRef ProgramMeetingsHost::engine_for_language(std::string_view language) {
  return loaded_engine_for(app_, language);
}

Result<std::vector<float>> ProgramMeetingsHost::decode_audio_file(
    const std::filesystem::path& path) {
  // The decoder works against a media host, so one is made for the length of this call.
  ProgramMediaHost media(app_);
  // The decoder asks for a cancel flag and meetings have none to give. This one stays false, so
  // the decoding runs to its end or its failure.
  const std::atomic<bool> never_cancelled{false};
  return decode_media_file(media, path, never_cancelled);
}

Result<std::vector<TranscriptSegment>> ProgramMeetingsHost::transcribe_long_audio(
    const EngineRef& engine, std::span<const float> samples, std::string_view language,
    LongAudioProgress& progress) {
  // A new flag for each call that nobody else holds, so the recognition cannot be cancelled from
  // here.
  return recognize_long(app_, engine, samples, language, progress,
                        std::make_shared<std::atomic<bool>>(false));
}

std::string ProgramMeetingsHost::build_srt(const std::vector<TranscriptSegment>& segments) {
  return morvane::build_srt(segments, false);
}

bool ProgramMeetingsHost::summaries_available() {
  ProgramAiHost ai(app_);
  return morvane::ai_available(ai, settings(), AiTask::Summaries);
}

Result<std::string> ProgramMeetingsHost::summarize(std::string_view text) {
  // Meetings show no partial text. The callback does nothing but is still callable, where an empty
  // std::function would throw if called.
  return summarize_with_ai(app_, text, [](const std::string&) {});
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

// The App must already be owned by a shared_ptr, or shared_from_this throws.
void ProgramAiHost::spawn_task(std::function<void(AiHost&)> task) {
  // The task keeps the App alive while it runs.
  app_.executor().post([app = app_.shared_from_this(), task = std::move(task)] {
    // The task gets a new host and not this one, because hosts are often locals that are gone by
    // the time the executor runs the task. The new host lives only as long as the task's call, so
    // the task must not keep the reference.
    ProgramAiHost host(*app);
    task(host);
  });
}

Clock& ProgramSpeechHost::clock() {
  return app_.clock();
}

void ProgramSpeechHost::whisper_engine_ready() {
  // The point where speech and AI meet: a ready whisper engine is the cue for the automatic
  // download of the local language model.
  ProgramAiHost ai(app_);
  auto_download_local_llm(ai);
}

std::unique_ptr<SpeechHost> ProgramSpeechHost::for_thread() {
  return std::make_unique<ProgramSpeechHost>(app_);
}

}  // namespace morvane

namespace morvane {

namespace {

std::string_view sound_file(DictationSound sound) {
  // Start and Stop return directly. Misrecognition leaves the switch and shares the last return,
  // which also covers a value outside the enumeration, so there is a result on every path.
  switch (sound) {
    case DictationSound::Start:
      return kSpeechOnSound;
    case DictationSound::Stop:
      return kSpeechOffSound;
    case DictationSound::Misrecognition:
      break;
  }
  return kSpeechMisrecognitionSound;
}

AiTask ai_task(DictationAiTask task) {
  // Only Modes is matched by name; any other value becomes a translation.
  return task == DictationAiTask::Modes ? AiTask::Modes : AiTask::Translation;
}

}  // namespace

DictationState& ProgramDictationHost::state() {
  return app_.state().dictation;
}

Guarded<DataStore>& ProgramDictationHost::store() {
  return app_.state().store;
}

const Platform& ProgramDictationHost::platform() {
  return app_.platform();
}

Clock& ProgramDictationHost::clock() {
  return app_.clock();
}

Settings ProgramDictationHost::settings() {
  return settings_snapshot(app_);
}

void ProgramDictationHost::change_settings(const std::function<void(Settings&)>& change) {
  morvane::change_settings(app_, change);
}

std::shared_ptr<DictationHost> ProgramDictationHost::share() {
  return std::make_shared<ProgramDictationHost>(app_);
}

void ProgramDictationHost::spawn(std::string_view name, std::function<void()> body) {
  app_.threads().spawn(name, std::move(body));
}

void ProgramDictationHost::after(std::chrono::nanoseconds delay, std::function<void()> fn) {
  app_.timers().after(delay, std::move(fn));
}

void ProgramDictationHost::play_sound(DictationSound sound, float volume) {
  // The sound is turned into its file here, so the dictation code deals only in DictationSound
  // values.
  morvane::play_sound(app_, sound_file(sound), volume);
}

void ProgramDictationHost::show_notice(const std::string& text) {
  // The notice gets a shared handle and not a bare reference, so the App must already be owned by
  // a shared_ptr.
  morvane::show_notice(app_.shared_from_this(), text);
}

void ProgramDictationHost::show_working(std::string_view text) {
  morvane::show_working(app_, text);
}

void ProgramDictationHost::hide_indicator() {
  morvane::hide_indicator(app_);
}

void ProgramDictationHost::show_main_window() {
  morvane::show_main_window(app_);
}

void ProgramDictationHost::show_recording() {
  // Counted up before the indicator changes, so a number remembered by an earlier notice no longer
  // matches once the recording is shown.
  ++app_.shell().notice_generation;
  show_recording_indicator(app_.shared_from_this());
}

void ProgramDictationHost::start_level_meter() {
  // The callback captures nothing and takes the App as its argument, so passing it to the meter
  // cannot keep the App alive.
  morvane::start_level_meter(app_.shared_from_this(),
                             [](const AppHandle& app) { stop_dictation(app); });
}

void ProgramDictationHost::show_processing() {
  send_indicator_phase(app_, DictationPhase::Processing);
}

void ProgramDictationHost::broadcast_state() {
  morvane::broadcast_state(app_);
}

void ProgramDictationHost::emit_event(std::string_view event,
                                      const nlohmann::ordered_json& payload) {
  morvane::emit_event(app_, event, payload);
}

SpeechReadiness ProgramDictationHost::speech_readiness() {
  SpeechState& speech = app_.state().speech;
  // Either engine counts as loaded. The braces fill the fields by position, so the order here has
  // to follow the order in SpeechReadiness.
  return {speech.whisper_engine.get() || speech.gigaam_engine.get(), speech.model_loading.load(),
          speech.downloading.get().has_value()};
}

void ProgramDictationHost::set_dictation_active(bool active) {
  // Long jobs hold a pointer to this same flag, so a change here is visible to a recognition that
  // is already running.
  app_.state().speech.dictation_active = active;
}

std::optional<SteadyTime> ProgramDictationHost::last_engine_use() {
  return app_.state().speech.last_engine_use.get();
}

void ProgramDictationHost::set_last_engine_use(SteadyTime when) {
  app_.state().speech.last_engine_use.set(when);
}

EngineRef ProgramDictationHost::engine_for_language(std::string_view language) {
  return loaded_engine_for(app_, language);
}

EngineRef ProgramDictationHost::whisper_engine() {
  return app_.state().speech.whisper_engine.get();
}

EngineRef ProgramDictationHost::gigaam_engine() {
  return app_.state().speech.gigaam_engine.get();
}

EngineRef ProgramDictationHost::wait_for_model() {
  // No cancel flag is passed, so this can hold its thread for the full minute. Only the whisper
  // slot is read afterwards; a loaded GigaAM engine does not count.
  wait_while_model_loads(app_);
  return app_.state().speech.whisper_engine.get();
}

void ProgramDictationHost::start_warm_up(EngineRef engine) {
  start_idle_warm_up(app_.state().speech, app_.clock(), std::move(engine));
}

Result<std::string> ProgramDictationHost::recognize_clip(const Engine& engine,
                                                         std::span<const float> samples,
                                                         std::string_view language,
                                                         std::string_view hint, bool full_window) {
  // The full window exists only on the whisper path, so that case calls it directly and leaves
  // transcribe_clip out.
  if (full_window) return transcribe_clip_whisper(engine, samples, language, hint, true);
  return transcribe_clip(engine, samples, language, hint);
}

std::string ProgramDictationHost::recognition_hint(const Settings& settings,
                                                   const std::vector<Replacement>& dictionary,
                                                   std::string_view language) {
  return build_hint_sentence(settings, dictionary, language);
}

bool ProgramDictationHost::cloud_stt_key_stored() {
  // Tells only that a key is stored; whether the service accepts it shows first in
  // cloud_transcribe.
  return read_api_key(*app_.platform().credentials, "openai").has_value();
}

Result<std::string> ProgramDictationHost::cloud_transcribe(std::span<const float> samples,
                                                           std::string_view language,
                                                           std::string_view hint,
                                                           const Settings& settings) {
  ProgramAiHost ai(app_);
  // The samples are copied into a vector and encoded in memory, so no audio file is written here.
  std::string wav = encode_wav(std::vector<float>(samples.begin(), samples.end()));
  return morvane::cloud_transcribe(ai_env(ai), wav, language, hint, settings);
}

std::string ProgramDictationHost::compute_device_label() {
  return morvane::compute_device_label();
}

std::string ProgramDictationHost::gpu_load_text() {
  std::optional<uint32_t> load = gpu_load_percent();
  // The test is for a value and not for a nonzero one: a load of 0 shows "0%", 42 shows "42%", and
  // only an unknown load shows "?".
  return load ? std::to_string(*load) + "%" : "?";
}

ModeOutcome ProgramDictationHost::apply_dictation_mode(std::string_view text,
                                                       const Settings& settings,
                                                       const std::vector<Snippet>& snippets,
                                                       bool prompt_once) {
  ProgramAiHost ai(app_);
  CredentialStore& credentials = *app_.platform().credentials;
  // The callbacks below refer to this call's locals and arguments, so the context must not be kept
  // after the function returns. They use the settings passed in and not a new snapshot, so the
  // whole step follows one set of settings.
  ModeContext context;
  context.complete = ai_completion(ai);
  context.cloud_for_task = [&](AiTask task) {
    return cloud_enabled_for_task(credentials, settings, task);
  };
  context.ai_available = [&](AiTask task) { return morvane::ai_available(ai, settings, task); };
  // The plain name is meant here: it finds this host's member, which forwards to the shell's
  // indicator.
  context.show_working = [this](std::string_view busy) { show_working(busy); };
  context.prompt_once = prompt_once;
  ModeResult result = morvane::apply_dictation_mode(context, text, settings, snippets);
  return {std::move(result.text), std::move(result.notice)};
}

bool ProgramDictationHost::ai_available(const Settings& settings, DictationAiTask task) {
  ProgramAiHost ai(app_);
  return morvane::ai_available(ai, settings, ai_task(task));
}

Result<std::string> ProgramDictationHost::rewrite(std::string_view text,
                                                  std::string_view instruction,
                                                  const Settings& settings) {
  ProgramAiHost ai(app_);
  // A rewrite has no task of its own and runs as a Modes task, so whether it can run is answered
  // by ai_available with Modes.
  return rewrite_text(ai_completion(ai), text, instruction, settings, AiTask::Modes);
}

Result<std::string> ProgramDictationHost::translate(const Settings& settings, std::string_view text,
                                                    std::string_view language_code) {
  ProgramAiHost ai(app_);
  return translate_text(ai_completion(ai), settings, text, english_language_name(language_code));
}

std::string ProgramDictationHost::selection_target_language(std::string_view selection,
                                                            const Settings& settings) {
  std::string target = settings.translate_to;
  // Scripts are compared, not languages. With target "ru", a selection in Latin letters is
  // translated to "ru" straight away; with target "en", a German selection counts as being in the
  // target's script already and goes on to the next choice.
  if (dominant_script(selection) != language_script(target)) return target;
  // The selection seems to be in the target language already, so the user's own language is tried:
  // the speech language or, when that is empty or "auto", the language of the interface.
  std::string other = settings.speech_lang.empty() || settings.speech_lang == "auto"
                          ? std::string(current_ui_language())
                          : settings.speech_lang;
  // With target "en" and speech language "ru" the scripts differ, so an English selection goes to
  // "ru".
  if (language_script(other) != language_script(target)) return other;
  // Both languages share a script, so neither would help. Target "ru" with speech language "ru"
  // gives "en"; target "en" with speech language "de" gives "ru".
  return target == "ru" ? "en" : "ru";
}

}  // namespace morvane
