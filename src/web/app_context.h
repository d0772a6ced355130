// The application context: what the program knows before anything runs. Its configuration (name,
// version, identifier, the two windows made at start-up, the updater's settings), the package
// information, the embedded interface files, the command access rule and the scripts placed
// ahead of every page's own. Built once at start-up, read-only afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/page_windows.h"
#include "util/result.h"
#include "web/assets.h"
#include "web/command_access.h"
#include "web/window_icon.h"

namespace morvane {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;                 // names the per-user data folder
  std::vector<WindowDefinition> windows;  // "main", then "indicator"
  std::string page_folder;                // the folder whose files became the asset table
  std::vector<std::string> bundle_icons;
  bool host_bridge_global = true;  // every page gets HostBridge
  // The policy every page is served with; the server adds the hashes of the page's own inline
  // scripts to its script-src.
  std::string content_security_policy;
  nlohmann::ordered_json plugin_settings;  // plug-in name -> its settings object
};

struct SemanticVersion {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release, build;
  bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  std::optional<RgbaImage> default_window_icon;  // none when the icon cannot be read
  AssetTable assets;
  WindowCapability command_access;
  // Placed ahead of every page's own scripts, in order: the bridge script, then the scripts of
  // the plug-ins for autostart, file dialogs, global shortcuts, opening addresses and updates.
  std::vector<std::string_view> page_scripts;
};

// "1.2.3", "1.2.3-beta.1+build.5"; an error for anything else.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// The two windows that exist from start-up, with their properties.
WindowDefinition main_window_definition();
WindowDefinition indicator_window_definition();

// Builds the whole context around the prepared asset table. It has no error result.
AppContext create_app_context(AssetTable assets);

// The body of the context thread: calls `create` with the table. A fault inside it writes one
// line to standard error and ends the process at once with exit code 101.
AppContext build_context_thread(AssetTable assets,
                                const std::function<AppContext(AssetTable)>& create);

// Runs build_context_thread on a thread of its own with an 8 MiB stack and waits for it. Fails
// with "unable to create thread with 8MiB stack: {error}" when the thread cannot be started.
Result<AppContext> run_context_thread(
    AssetTable assets, std::function<AppContext(AssetTable)> create = create_app_context);

}  // namespace morvane
