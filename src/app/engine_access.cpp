/*
 * Picks a loaded speech engine, waits out a model load and starts long recognitions, all on the
 * App's shared speech state and clock.
 */
#include "app/engine_access.h"

namespace morvane {

namespace {

constexpr auto kModelWaitLimit = std::chrono::seconds(60);
constexpr auto kModelWaitPoll = std::chrono::milliseconds(100);

}  // namespace

EngineRef loaded_engine_for(App& app, std::string_view language) {
  SpeechState& speech = app.state().speech;
  EngineRef whisper = speech.whisper_engine.get();
  if (language == "ru") {
    EngineRef gigaam = speech.gigaam_engine.get();
    if (gigaam && (settings_snapshot(app).gigaam || !whisper)) return gigaam;
  }
  // Null when whisper is not loaded and GigaAM does not apply, for example for "en" with only
  // GigaAM loaded.
  return whisper;
}

void wait_while_model_loads(App& app, const std::atomic<bool>* cancel) {
  SpeechState& speech = app.state().speech;
  const SteadyTime started = app.clock().now();
  // The flags are checked about every 100 ms, so a raised `cancel` ends the wait within roughly
  // that time. The caller is not told why the wait ended.
  while (speech.model_loading && app.clock().now() - started < kModelWaitLimit &&
         !(cancel && cancel->load())) {
    app.clock().sleep_for(kModelWaitPoll);
  }
}

Result<std::vector<TranscriptSegment>> recognize_long(App& app, const EngineRef& engine,
                                                      std::span<const float> samples,
                                                      std::string_view language,
                                                      LongAudioProgress& progress,
                                                      CancelFlag cancel) {
  if (!engine) return err("long-audio recognition: no engine");
  LongAudioJob job;
  job.language = std::string(language);
  // The job borrows the progress, the flag and the clock by pointer, so they must outlive the
  // recognition.
  job.progress = &progress;
  job.cancel = std::move(cancel);
  job.dictation_active = &app.state().speech.dictation_active;
  job.clock = &app.clock();
  return engine->recognize_long(samples, job);
}

}  // namespace morvane
