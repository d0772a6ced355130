// The shell's side of the subsystems' host interfaces: each looks the App's state up when it is
// called, so it may be made before the state is registered. Cheap to make; the App outlives it.
#pragma once

#include "ai/ai_host.h"
#include "app/app_state.h"
#include "speech/speech_host.h"

namespace morvane {

class ProgramSpeechHost final : public SpeechHost {
 public:
  explicit ProgramSpeechHost(App& app) : app_(app) {}

  const std::filesystem::path& data_dir() const override;
  SpeechState& speech_state() override;
  Settings settings() override;
  void change_settings(const std::function<void(Settings&)>& change) override;
  void broadcast_state() override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override;
  HttpClient* http() override;

 private:
  App& app_;
};

class ProgramAiHost final : public AiHost {
 public:
  explicit ProgramAiHost(const App& app) : app_(app) {}

  const std::filesystem::path& data_dir() const override;
  AiState& ai_state() override;
  const Platform& platform() const override;
  Settings settings() override;
  void change_settings(const std::function<void(Settings&)>& change) override;
  void broadcast_state() override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override;

 private:
  const App& app_;
};

}  // namespace morvane
