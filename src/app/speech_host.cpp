/*
 * Ties the speech code to the App's speech state and, once the whisper engine is ready, calls the
 * local model's automatic download.
 */
#include "app/speech_host.h"

#include "ai/llm_download.h"
#include "app/ai_host.h"
#include "app/settings_change.h"
#include "app/state_view.h"

namespace morvane {

SpeechState& ProgramSpeechHost::speech_state() {
  return app_.state().speech;
}

void ProgramSpeechHost::whisper_engine_ready() {
  ProgramAiHost ai(app_);
  auto_download_local_llm(ai);
}

// The new host refers to the same App, which must outlive it, but not to this object.
std::unique_ptr<SpeechHost> ProgramSpeechHost::for_thread() {
  return std::make_unique<ProgramSpeechHost>(app_);
}

}  // namespace morvane
