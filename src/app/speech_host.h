// The speech engines' side of the program: the data folder, their state record, the settings,
// the network and the pages. Looks the App's state up when it is called.
#pragma once

#include "app/app_state.h"
#include "speech/speech_host.h"

namespace morvane {

class ProgramSpeechHost final : public SpeechHost {
 public:
  explicit ProgramSpeechHost(App& app) : SpeechHost(app.program_services()), app_(app) {}

  SpeechState& speech_state() override;
  void whisper_engine_ready() override;
  std::unique_ptr<SpeechHost> for_thread() override;

 private:
  App& app_;
};

}  // namespace morvane
