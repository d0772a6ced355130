#include "media/davinci.h"

namespace morvane {

std::filesystem::path davinci_template_path(const App& /*app*/) {
  return std::filesystem::path("davinci") / "morvane_davinci.lua";
}

void refresh_davinci_script(const std::filesystem::path& /*template_path*/,
                            const std::filesystem::path& /*data_dir*/) {}

Status remove_davinci_scripts() {
  return err("the DaVinci Resolve script is not available in this build");
}

}  // namespace morvane
