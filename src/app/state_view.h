// The snapshot of the running program that the pages render: the reply of `get_state` and the
// payload of the event "state", sent by broadcast_state after every change the pages must see.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "dictation/phase.h"
#include "speech/catalog.h"
#include "store/settings.h"
#include "update/pending_update.h"

namespace morvane {

inline constexpr std::string_view kProgramVersion = MORVANE_VERSION;
inline constexpr std::string_view kStateEvent = "state";

struct StateView {
  Settings settings;
  DictationPhase phase = DictationPhase::Idle;
  std::vector<WhisperModelStatus> models;
  bool model_ready = false;
  bool model_loading = false;
  GigaAmStatus gigaam;
  std::optional<std::string> downloading;
  std::vector<std::string> devices;
  std::string support;
  std::string version;
  std::optional<std::string> hotkey_error;
  std::string accel;
  std::optional<UpdateInfo> update_ready;
  bool tray = true;  // a panel shows the tray icon; without one the page offers quitting
  // model_news: the current model catalogue has no news, so it is always null.
};

// Each field is copied under its own lock, one lock at a time, and the slow parts (the model
// files, the devices, the compute device) are asked with no lock held; the view is therefore not
// one atomic snapshot across fields. The caller holds no lock of AppState.
StateView build_state_view(const App& app);

// The compact JSON text: settings, phase, models, model_ready, model_loading, gigaam,
// downloading, devices, support, version, hotkey_error, accel, update_ready, tray, model_news.
std::string state_view_json_text(const StateView& view);
nlohmann::ordered_json state_view_json(const StateView& view);

// Builds the view and sends it as "state" to every window and the host's listeners.
void broadcast_state(const App& app);

// Host command: sets `model_catalog` to 1, writes settings.json and broadcasts the state.
void model_news_dismiss(const App& app);

}  // namespace morvane
