// The DaVinci Resolve script as the shell and the settings use it: rendering it again when the
// interface language changes, and removing it.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace morvane {

class App;

// The script template among the program's resources.
std::filesystem::path davinci_template_path(const App& app);
// Renders the template again and rewrites an installed script when its text changed; does
// nothing when no script is installed. No error reaches the caller. Rendering arrives with the
// media subsystem; until then no script of this program can be installed and this does nothing.
void refresh_davinci_script(const std::filesystem::path& template_path,
                            const std::filesystem::path& data_dir);
// Deletes every installed copy of the script. Arrives with the media subsystem; until then it
// reports that it cannot.
Status remove_davinci_scripts();

}  // namespace morvane
