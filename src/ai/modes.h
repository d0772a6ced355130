// The seven dictation modes: the value of the setting `dictation_mode`, the tray's mode submenu
// and the order in which the mode hot key steps through them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ai/guides.h"

namespace morvane {

struct DictationMode {
  std::string_view id;
  std::string_view title;    // Russian source text
  std::string_view summary;  // Russian source text
};

const std::array<DictationMode, 7>& dictation_modes();

// The title of a mode id (compared exactly); "Обычный" for an id not in the table.
std::string_view mode_title(std::string_view id);

// The system instruction a mode sends to the model; empty for "plain", "code" and unknown ids.
// Only "promptMedia" uses the guide and whether the request goes to a cloud provider.
std::string mode_instruction(std::string_view id, const GeneratorGuide* guide, bool cloud);

// The script a text is mostly written in: "cyrillic", "latin", "han", "hangul" or "kana".
// A text without letters of these scripts is "latin".
std::string_view dominant_script(std::string_view text);

// The script of a language code's primary subtag ("sr-Latn" is "cyrillic").
std::string_view language_script(std::string_view code);

}  // namespace morvane
