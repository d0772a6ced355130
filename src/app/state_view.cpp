/*
 * Gathers what the pages show into one StateView and turns it into JSON. build_state_view reads
 * the values, state_view_json_text writes them in a fixed key order, and state_view_json parses
 * that text into a value. broadcast_state builds a new view on each call, so callers change the
 * data first and broadcast afterwards.
 */
#include "app/state_view.h"

#include "app/app_events.h"
#include "app/report.h"
#include "app/settings_change.h"
#include "dictation/recorder.h"
#include "services/events.h"
#include "speech/compute_device.h"
#include "util/json_text.h"

namespace morvane {

StateView build_state_view(const App& app) {
  AppState& state = app.state();
  StateView view;
  view.settings = settings_snapshot(app);
  view.phase = state.dictation_phase();
  view.model_loading = state.speech.model_loading.load();
  view.models = list_whisper_models(state.data_dir);
  // Read once and used twice below, so a view with gigaam.ready set also has model_ready set, even
  // if the engine changes meanwhile.
  bool gigaam_loaded = state.speech.gigaam_engine.get() != nullptr;
  view.model_ready = state.speech.whisper_engine.get() != nullptr || gigaam_loaded;
  view.gigaam.downloaded = gigaam_files_present(state.data_dir);
  view.gigaam.ready = gigaam_loaded;
  view.downloading = state.speech.downloading.get();
  if (AudioCapture* capture = app.platform().audio_capture) {
    // A failed listing leaves the device list empty and the rest of the view still goes out, just
    // as when there is no audio capture.
    if (auto devices = list_input_devices(*capture)) view.devices = std::move(devices).value();
  }
  view.support = std::string(kSupportAddress);
  view.hotkey_error = state.dictation.hotkey_error.get();
  view.accel = compute_device_label();
  view.update_ready = pending_update_info(app.update_cycle().pending);
  view.version = std::string(kProgramVersion);
  // Without a tray object the field keeps its default, true.
  if (Tray* tray = app.platform().tray) view.tray = tray->host_present();
  return view;
}

std::string state_view_json_text(const StateView& v) {
  JsonWriter w(JsonStyle::compact);
  w.begin_object();
  w.key("settings");
  write_settings(w, v.settings);
  // The phase is sent as its enum number, so renumbering DictationPhase changes what the pages
  // receive.
  w.key("phase").unsigned_integer(static_cast<uint8_t>(v.phase));
  w.key("models").begin_array();
  for (const WhisperModelStatus& m : v.models) serialize_whisper_model_status(w, m);
  w.end_array();
  w.key("model_ready").boolean(v.model_ready);
  w.key("model_loading").boolean(v.model_loading);
  w.key("gigaam");
  serialize_gigaam_status(w, v.gigaam);
  w.key("downloading");
  // An absent value is written as null and not left out, so the key is there either way.
  if (v.downloading) {
    w.string(*v.downloading);
  } else {
    w.null();
  }
  w.key("devices").begin_array();
  for (const std::string& d : v.devices) w.string(d);
  w.end_array();
  w.key("support").string(v.support);
  w.key("version").string(v.version);
  w.key("hotkey_error");
  if (v.hotkey_error) {
    w.string(*v.hotkey_error);
  } else {
    w.null();
  }
  w.key("accel").string(v.accel);
  w.key("update_ready");
  if (v.update_ready) {
    w.value(update_info_to_json(*v.update_ready));
  } else {
    w.null();
  }
  w.key("tray").boolean(v.tray);
  w.key("model_news").null();
  w.end_object();
  return w.take();
}

nlohmann::ordered_json state_view_json(const StateView& view) {
  // Parsed back from the exact text, so the 32-bit floats keep their shortest form (0.6, not
  // 0.6000000238418579) when the value is written out again.
  return nlohmann::ordered_json::parse(state_view_json_text(view));
}

void broadcast_state(const App& app) {
  emit(app.program_services(), StateChanged{build_state_view(app)});
}

void model_news_dismiss(const App& app) {
  change_settings(app, [](Settings& s) { s.model_catalog = 1; });
  broadcast_state(app);
}

}  // namespace morvane
