// The seven dictation modes: the value of the setting `dictation_mode`, the tray's mode submenu
// and the order in which the mode hot key steps through them.
#pragma once

#include <array>
#include <string_view>

namespace morvane {

struct DictationMode {
  std::string_view id;
  std::string_view title;    // Russian source text
  std::string_view summary;  // Russian source text
};

const std::array<DictationMode, 7>& dictation_modes();

}  // namespace morvane
