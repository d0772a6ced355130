// What the speech engines need of the running program beyond the shared services: their state
// record and the start of the local language model. The shell implements it; tests
// give their own.
#pragma once

#include <memory>

#include "services/program_services.h"
#include "speech/speech_state.h"

namespace morvane {

class SpeechHost {
 public:
  explicit SpeechHost(ProgramServices& services) : services_(services) {}
  virtual ~SpeechHost() = default;

  // The data folder, the clock, the settings, the pages and the notices.
  ProgramServices& services() const { return services_; }

  virtual SpeechState& speech_state() = 0;
  // Called after a whisper engine was loaded into its slot: the shell may start the automatic
  // download of the local language model.
  virtual void whisper_engine_ready() = 0;
  // A host of its own for a thread of the speech subsystem; valid while the speech state is.
  virtual std::unique_ptr<SpeechHost> for_thread() = 0;

 private:
  ProgramServices& services_;
};

}  // namespace morvane
