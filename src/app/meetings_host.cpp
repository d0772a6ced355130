/*
 * Gives the meetings code access to the App's state, engines and AI summaries. Recognition and
 * summaries use the same shared functions as media transcription, but without a cancel flag or
 * progress text from the caller.
 */
#include "app/meetings_host.h"

#include "ai/providers.h"
#include "app/ai_host.h"
#include "app/engine_access.h"
#include "app/media_host.h"
#include "media/decode.h"

namespace morvane {

MeetingsState& ProgramMeetingsHost::meetings_state() {
  return app_.state().meetings;
}

std::mutex& ProgramMeetingsHost::long_job_lock() {
  return app_.state().long_job_lock;
}

std::vector<Replacement> ProgramMeetingsHost::dictionary() {
  // The temporary lock lasts until the end of the return statement, so the vector is copied while
  // the store is held.
  return app_.state().store.lock()->dictionary;
}

bool ProgramMeetingsHost::any_engine_loaded() {
  SpeechState& speech = app_.state().speech;
  return speech.whisper_engine.get() != nullptr || speech.gigaam_engine.get() != nullptr;
}

EngineRef ProgramMeetingsHost::engine_for_language(std::string_view language) {
  return loaded_engine_for(app_, language);
}

Result<std::vector<TranscriptSegment>> ProgramMeetingsHost::transcribe_long_audio(
    const EngineRef& engine, std::span<const float> samples, std::string_view language,
    LongAudioProgress& progress) {
  // A fresh flag that nobody else holds, so this recognition cannot be cancelled through it.
  return recognize_long(app_, engine, samples, language, progress,
                        std::make_shared<std::atomic<bool>>(false));
}

bool ProgramMeetingsHost::summaries_available() {
  ProgramAiHost ai(app_);
  return morvane::ai_available(ai, services().settings(), AiTask::Summaries);
}

Result<std::string> ProgramMeetingsHost::summarize(std::string_view text) {
  return summarize_with_ai(app_, text, [](const std::string&) {});
}

MeetingsHostRef make_meetings_host(App& app) {
  // The decoder gets its own media host, and both hosts refer to `app`.
  return std::make_shared<ProgramMeetingsHost>(
      app, media_file_decoder(std::make_shared<ProgramMediaHost>(app)));
}

}  // namespace morvane
