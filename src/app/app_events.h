// The events the shell sends to the pages: the state view, the interface language, the main
// window's page and the indicator's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/indicator.h"
#include "app/settings_change.h"
#include "app/state_view.h"
#include "dictation/phase.h"

namespace morvane {

// The state view, to every page after a change they must see.
struct StateChanged {
  static constexpr std::string_view kName = kStateEvent;
  StateView view;
  nlohmann::ordered_json payload() const { return state_view_json(view); }
};

// The interface language changed: the code of the one now in force.
struct LangChanged {
  static constexpr std::string_view kName = kLangChangedEvent;
  std::string language;
  nlohmann::ordered_json payload() const { return language; }
};

// To the main window: open the page with this id.
struct GoToPage {
  static constexpr std::string_view kName = "go";
  std::string page;
  nlohmann::ordered_json payload() const { return page; }
};

// To the indicator: its look, and the panel's transparency as a 32-bit float.
struct IndicatorStyle {
  static constexpr std::string_view kName = "style";
  std::string panel_style;
  float transparency = 0;
  nlohmann::ordered_json payload() const {
    return nlohmann::ordered_json::array({panel_style, f32_json(transparency)});
  }
};

// To the indicator: what is being done, already in the interface language.
struct IndicatorWorking {
  static constexpr std::string_view kName = "working";
  std::string text;
  nlohmann::ordered_json payload() const { return text; }
};

// To the indicator: a notice, already in the interface language.
struct IndicatorNotice {
  static constexpr std::string_view kName = "notice";
  std::string text;
  nlohmann::ordered_json payload() const { return text; }
};

// To the indicator: the dictation's phase as its number.
struct IndicatorPhase {
  static constexpr std::string_view kName = "phase";
  DictationPhase phase = DictationPhase::Idle;
  nlohmann::ordered_json payload() const { return static_cast<uint8_t>(phase); }
};

// To the indicator: the microphone's level and the seconds recorded, as 32-bit floats.
struct IndicatorLevel {
  static constexpr std::string_view kName = "level";
  float level = 0;
  float seconds = 0;
  nlohmann::ordered_json payload() const {
    return nlohmann::ordered_json::array({f32_json(level), f32_json(seconds)});
  }
};

}  // namespace morvane
