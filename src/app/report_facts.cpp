/*
 * Collects what the diagnostic report shows by reading the program's state, platform services and
 * log one after another, so the values may stem from slightly different moments. report_env wraps
 * this in a callback, which lets the report code gather the facts when it needs them without
 * knowing App.
 */
#include "app/report_facts.h"

#include "ai/local_llm.h"
#include "ai/providers.h"
#include "app/ai_host.h"
#include "app/state_view.h"
#include "dictation/recorder.h"
#include "speech/catalog.h"
#include "speech/compute_device.h"
#include "util/log.h"

namespace morvane {

ReportFacts gather_report_facts(const App& app) {
  AppState& state = app.state();
  ReportFacts facts;
  facts.version = std::string(kProgramVersion);
  facts.system_line = system_info_line(*app.platform().system);
  for (const WhisperModelStatus& m : list_whisper_models(state.data_dir)) {
    if (m.downloaded) facts.downloaded_models.emplace_back(m.model->id);
  }
  if (EngineRef engine = state.speech.whisper_engine.get()) {
    facts.main_engine =
        engine->kind() == EngineKind::GigaAm ? "gigaam" : std::string(engine->model_id());
  }
  facts.gigaam_loaded = state.speech.gigaam_engine.get() != nullptr;
  ProgramAiHost ai(app);
  facts.local_llm_ready = is_local_llm_ready(ai);
  facts.providers_with_keys = providers_with_keys(*app.platform().credentials);
  // `microphones` stays unset both without an audio capture and when listing fails; an empty list
  // means that listing worked and found none.
  if (AudioCapture* capture = app.platform().audio_capture) {
    if (auto devices = list_input_devices(*capture)) facts.microphones = std::move(devices).value();
  }
  facts.hotkey_error = state.dictation.hotkey_error.get();
  facts.settings = settings_snapshot(app);
  facts.log_lines = app.log().snapshot();
  facts.gpu_report = gpu_report();
  return facts;
}

ReportEnv report_env(const AppHandle& app) {
  const Platform& p = app->platform();
  // The callback keeps its own copy of the handle, while the other members refer to objects owned
  // elsewhere.
  return ReportEnv{*p.opener, *p.dialogs, *p.system, app->clock(),
                   [app] { return gather_report_facts(*app); }};
}

}  // namespace morvane
