// An image or video generator the "promptMedia" mode can write for: its display name, the short
// guide every model gets and, for some, a longer guide only cloud models get.
#pragma once

#include <optional>
#include <string_view>

namespace morvane {

struct GeneratorGuide {
  std::string_view name;
  std::string_view guide;
  std::optional<std::string_view> cloud_guide;
};

}  // namespace morvane
