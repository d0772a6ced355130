/*
 * Answers the dictation controller's requests by passing them to the shell, the speech engines and
 * the AI functions of the App it refers to. The engines and flags are read from the App at the
 * time of the call, so an engine loaded or dropped between two calls is seen by the next. The AI
 * steps build a ProgramAiHost on the stack and use it only until they return.
 */
#include "app/dictation_host.h"

#include "ai/apply_mode.h"
#include "ai/cloud_stt.h"
#include "ai/modes.h"
#include "ai/providers.h"
#include "app/ai_host.h"
#include "app/dictation_entry.h"
#include "app/engine_access.h"
#include "app/indicator.h"
#include "app/level_meter.h"
#include "app/main_window.h"
#include "app/settings_change.h"
#include "app/state_view.h"
#include "dictation/wav.h"
#include "speech/clip_recognition.h"
#include "speech/compute_device.h"
#include "speech/engine_loading.h"
#include "speech/recognition_hint.h"
#include "util/i18n.h"

namespace morvane {

namespace {

// Whatever is not Modes becomes Translation, so a newly added enumerator would silently count as
// translation until it gets a case here.
AiTask ai_task(DictationAiTask task) {
  return task == DictationAiTask::Modes ? AiTask::Modes : AiTask::Translation;
}

}  // namespace

DictationState& ProgramDictationHost::state() {
  return app_.state().dictation;
}

Guarded<DataStore>& ProgramDictationHost::store() {
  return app_.state().store;
}

std::shared_ptr<DictationHost> ProgramDictationHost::share() {
  // The new host's `app_` is a plain reference too, so the shared pointer by itself keeps the host
  // alive but not the App.
  return std::make_shared<ProgramDictationHost>(app_);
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
  ++app_.shell().notice_generation;
  show_recording_indicator(app_.shared_from_this());
}

void ProgramDictationHost::start_level_meter() {
  // The callback takes the App handle and goes through the entry point, which builds a fresh host.
  // It must not capture `this`, since this host may be a temporary that is gone while the meter
  // still runs.
  morvane::start_level_meter(app_.shared_from_this(),
                             [](const AppHandle& app) { stop_dictation(app); });
}

void ProgramDictationHost::show_processing() {
  send_indicator_phase(app_, DictationPhase::Processing);
}

SpeechReadiness ProgramDictationHost::speech_readiness() {
  SpeechState& speech = app_.state().speech;
  // One loaded engine of either kind is enough for the first value. The values are read one after
  // another, not as a single snapshot.
  return {speech.whisper_engine.get() || speech.gigaam_engine.get(), speech.model_loading.load(),
          speech.downloading.get().has_value()};
}

void ProgramDictationHost::set_dictation_active(bool active) {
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
  wait_while_model_loads(app_);
  // The wait can also end at its time limit, so the engine returned here may be null; a loaded
  // GigaAM engine does not stand in for it.
  return app_.state().speech.whisper_engine.get();
}

void ProgramDictationHost::start_warm_up(EngineRef engine) {
  start_idle_warm_up(app_.state().speech, app_.clock(), std::move(engine));
}

Result<std::string> ProgramDictationHost::recognize_clip(const Engine& engine,
                                                         std::span<const float> samples,
                                                         std::string_view language,
                                                         std::string_view hint, bool full_window) {
  if (full_window) return transcribe_clip_whisper(engine, samples, language, hint, true);
  return transcribe_clip(engine, samples, language, hint);
}

std::string ProgramDictationHost::recognition_hint(const Settings& settings,
                                                   const std::vector<Replacement>& dictionary,
                                                   std::string_view language) {
  return build_hint_sentence(settings, dictionary, language);
}

bool ProgramDictationHost::cloud_stt_key_stored() {
  return read_api_key(*app_.platform().credentials, "openai").has_value();
}

Result<std::string> ProgramDictationHost::cloud_transcribe(std::span<const float> samples,
                                                           std::string_view language,
                                                           std::string_view hint,
                                                           const Settings& settings) {
  ProgramAiHost ai(app_);
  std::string wav = encode_wav(std::vector<float>(samples.begin(), samples.end()));
  return morvane::cloud_transcribe(ai_env(ai), wav, language, hint, settings);
}

std::string ProgramDictationHost::compute_device_label() {
  // Without `morvane::` the name would find this member itself and recurse without end.
  return morvane::compute_device_label();
}

std::string ProgramDictationHost::gpu_load_text() {
  std::optional<uint32_t> load = gpu_load_percent();
  return load ? std::to_string(*load) + "%" : "?";
}

ModeOutcome ProgramDictationHost::apply_dictation_mode(std::string_view text,
                                                       const Settings& settings,
                                                       const std::vector<Snippet>& snippets,
                                                       bool prompt_once) {
  ProgramAiHost ai(app_);
  CredentialStore& credentials = *app_.platform().credentials;
  // The callbacks refer to locals of this call and to `this`, so `context` must not be kept beyond
  // it.
  ModeContext context;
  context.complete = ai_completion(ai);
  context.cloud_for_task = [&](AiTask task) {
    return cloud_enabled_for_task(credentials, settings, task);
  };
  context.ai_available = [&](AiTask task) { return morvane::ai_available(ai, settings, task); };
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
  // The task is fixed, so a caller that checks ai_available first has to ask for
  // DictationAiTask::Modes.
  return rewrite_text(ai_completion(ai), text, instruction, settings, AiTask::Modes);
}

Result<std::string> ProgramDictationHost::translate(const Settings& settings, std::string_view text,
                                                    std::string_view language_code) {
  ProgramAiHost ai(app_);
  return translate_text(ai_completion(ai), settings, text, english_language_name(language_code));
}

// Returns the configured target unless the selection is already in that target's script. Then it
// tries the speech language, or the interface language when that is empty or "auto", and at last a
// fixed pair. With target "ru", a Cyrillic selection and speech language "en" the result is "en";
// with "auto" and a Russian interface the second choice shares the target's script, so the last
// line gives "en".
std::string ProgramDictationHost::selection_target_language(std::string_view selection,
                                                            const Settings& settings) {
  std::string target = settings.translate_to;
  // Compares scripts, not languages: a German text with target "en" counts as already being in the
  // target's script and is sent to another language.
  if (dominant_script(selection) != language_script(target)) return target;
  std::string other = settings.speech_lang.empty() || settings.speech_lang == "auto"
                          ? std::string(current_ui_language())
                          : settings.speech_lang;
  if (language_script(other) != language_script(target)) return other;
  // For a target other than "ru" this gives "ru", for example target "en" with speech language
  // "de", which share the Latin script.
  return target == "ru" ? "en" : "ru";
}

}  // namespace morvane
