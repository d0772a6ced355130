// Commands whose subject belongs to another subsystem but which the dispatcher carries out
// itself, and the gathering of the diagnostic report.
#include "ai/local_llm.h"
#include "ai/modes.h"
#include "ai/providers.h"
#include "app/commands.h"
#include "app/settings_change.h"
#include "app/state_view.h"
#include "dictation/input_devices.h"
#include "speech/catalog.h"
#include "speech/compute_device.h"
#include "speech/engine_loading.h"
#include "util/log.h"

namespace morvane {

using Json = nlohmann::ordered_json;

// Builds one JSON object from the provider, mode and speech model tables together with the key
// flags and the local model's readiness. The text of a stored key stays out of it: the reader
// learns only whether one exists.
Json ai_info(const App& app) {
  Json providers = Json::array();
  for (const AiProvider& p : ai_providers()) {
    Json models = Json::array();
    for (const ProviderModel& m : p.models) models.push_back({{"id", m.id}, {"title", m.title}});
    providers.push_back({{"id", p.id},
                         {"title", p.title},
                         {"key_hint", p.key_hint},
                         {"console", p.console},
                         {"models", std::move(models)}});
  }
  Json modes = Json::array();
  for (const DictationMode& m : dictation_modes()) {
    modes.push_back({{"id", m.id}, {"title", m.title}, {"summary", m.summary}});
  }
  Json keys = Json::array();
  for (const auto& [id, stored] : provider_key_flags(*app.platform().credentials)) {
    // Each pair becomes a two-element array, such as ["claude", true].
    keys.push_back(Json::array({id, stored}));
  }
  Json stt = Json::array();
  for (const CloudSttModel& m : cloud_stt_models()) stt.push_back(Json::array({m.id, m.title}));

  Json info = Json::object();
  info["providers"] = std::move(providers);
  info["modes"] = std::move(modes);
  info["keys"] = std::move(keys);
  info["local_ready"] = is_local_llm_ready();
  info["stt_models"] = std::move(stt);
  return info;
}

// The engine slot is emptied before the files go, so the program lets go of the engine first. The
// setting is turned off even when the deletion fails, and the broadcast comes last so that the
// pages see the setting already off.
void gigaam_delete(const App& app) {
  AppState& state = app.state();
  empty_gigaam_slot(state.speech);
  (void)delete_gigaam_files(state.data_dir);
  change_settings(app, [](Settings& s) { s.gigaam = false; });
  broadcast_state(app);
}

// Reads one source after another, so the facts may come from slightly different moments. Call it
// without holding the main lock, because settings_snapshot takes that lock and it is not
// re-entrant.
ReportFacts gather_report_facts(const App& app) {
  AppState& state = app.state();
  ReportFacts facts;
  facts.version = std::string(kProgramVersion);
  facts.system_line = system_info_line(*app.platform().system);
  for (const WhisperModelStatus& m : list_whisper_models(state.data_dir)) {
    if (m.downloaded) facts.downloaded_models.emplace_back(m.model->id);
  }
  // The slot is read once, so the kind and the model id describe the same engine even if another
  // is loaded meanwhile. With no engine, `main_engine` keeps its default.
  if (EngineRef engine = state.speech.whisper_engine.get()) {
    facts.main_engine =
        engine->kind() == EngineKind::GigaAm ? "gigaam" : std::string(engine->model_id());
  }
  facts.gigaam_loaded = state.speech.gigaam_engine.get() != nullptr;
  facts.local_llm_ready = is_local_llm_ready();
  facts.providers_with_keys = providers_with_keys(*app.platform().credentials);
  // A failed listing leaves `microphones` at its default, and the rest of the report is still
  // gathered.
  if (auto devices = list_input_devices()) facts.microphones = std::move(devices).value();
  facts.hotkey_error = state.dictation.hotkey_error.get();
  facts.settings = settings_snapshot(app);
  facts.log_lines = log_snapshot();
  facts.gpu_report = gpu_report();
  return facts;
}

// The facts are gathered when the callback runs, not when the environment is built. The callback
// holds its own copy of the handle, which keeps the App alive for that call.
ReportEnv report_env(const AppHandle& app) {
  const Platform& p = app->platform();
  return ReportEnv{*p.opener, *p.dialogs, *p.system, app->clock(),
                   [app] { return gather_report_facts(*app); }};
}

}  // namespace morvane
