#include "speech/engine_loading.h"

#include "app/log.h"
#include "app/state_view.h"
#include "speech/catalog.h"

namespace morvane {

void reload_whisper_engine(const AppHandle& app) {
  AppState& state = app->state();
  std::string model = settings_snapshot(*app).speech_model;
  if (!whisper_model_downloaded(state.data_dir, model)) {
    state.whisper_engine.set(nullptr);
    broadcast_state(*app);
    return;
  }
  log_line("speech: loading " + model + " is not available in this build");
}

void reload_gigaam_engine(const AppHandle& app) {
  AppState& state = app->state();
  bool on = settings_snapshot(*app).gigaam;
  if (on && gigaam_files_present(state.data_dir)) {
    if (state.gigaam_engine.get()) return;
    log_text("speech: loading GigaAM is not available in this build");
    return;
  }
  state.gigaam_engine.set(nullptr);
  broadcast_state(*app);
}

}  // namespace morvane
