#include "app/program_hosts.h"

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

}  // namespace morvane
