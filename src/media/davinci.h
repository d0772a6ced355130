// The script for the video editor DaVinci Resolve: rendered from the template among the
// program's resources with the data folder, the program's path and the output folder filled
// in, installed into the editor's scripts folder, kept in step with the interface language,
// reported to the integrations page and removed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/media_host.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kDavinciScriptName = "Morvane - Transcribe timeline";
inline constexpr std::string_view kDavinciOldScriptName = "Morvane - расшифровать таймлайн";

// The script text, or the error of reading the template. The paths go inside Lua long brackets;
// a path that would close them is refused.
Result<std::string> render_davinci_script(MediaHost& host);
// Every occurrence replaced, left to right, without rescanning what was put in.
std::string replace_placeholder(std::string text, std::string_view placeholder,
                                std::string_view value);

// The installed scripts (current name first, then the older one) that exist.
std::vector<std::filesystem::path> installed_davinci_scripts(const EditorScriptPlaces& places);
Status install_davinci_script(MediaHost& host);
// Deletes every installed copy; errors are ignored.
void remove_davinci_scripts(const EditorScriptPlaces& places);
// Rewrites an installed script whose text is no longer what rendering gives (another interface
// language, another program path) and moves an older name to the current one; nothing when no
// script is installed. Failures only reach the log.
void refresh_davinci_script(MediaHost& host);
bool is_resolve_installed(const EditorScriptPlaces& places);
// {"installed", "resolve", "name"}.
nlohmann::ordered_json davinci_status(MediaHost& host);
// The reply of the install command, or its error text.
Result<std::string> davinci_install(MediaHost& host);

}  // namespace morvane
