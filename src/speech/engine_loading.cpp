#include "speech/engine_loading.h"

#include "speech/catalog.h"
#include "util/log.h"

namespace morvane {

void reload_whisper_engine(SpeechHost& host) {
  std::string model = host.settings().speech_model;
  if (!whisper_model_downloaded(host.data_dir(), model)) {
    host.speech_state().whisper_engine.set(nullptr);
    host.broadcast_state();
    return;
  }
  log_line("speech: loading " + model + " is not available in this build");
}

void reload_gigaam_engine(SpeechHost& host) {
  bool on = host.settings().gigaam;
  if (on && gigaam_files_present(host.data_dir())) {
    if (host.speech_state().gigaam_engine.get()) return;
    log_line("speech: loading GigaAM is not available in this build");
    return;
  }
  host.speech_state().gigaam_engine.set(nullptr);
  host.broadcast_state();
}

}  // namespace morvane
