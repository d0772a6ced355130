// The speech engines' side of the program: the data folder, their state record, the settings,
// the network and the pages. Looks the App's state up when it is called.
#pragma once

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
  Clock& clock() override;
  void whisper_engine_ready() override;
  std::unique_ptr<SpeechHost> for_thread() override;

 private:
  App& app_;
};

}  // namespace morvane
