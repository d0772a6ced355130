#include "app/speech_host.h"

#include "ai/llm_download.h"
#include "app/ai_host.h"
#include "app/settings_change.h"
#include "app/state_view.h"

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
