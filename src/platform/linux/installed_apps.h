// The installed applications on Linux: the XDG desktop entries (".desktop" files) in the
// "applications" folder of $XDG_DATA_HOME and of each folder of $XDG_DATA_DIRS, read once on
// first use. An entry of a folder earlier in that order hides every entry with the same id
// (its path below "applications" with "/" turned into "-") in later folders, also when it is
// hidden itself. Starting an entry runs its Exec command line as an argument vector through
// the child-process facility, never through a shell.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/child_process.h"
#include "platform/installed_apps.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/env.h"

namespace morvane::linux_os {

class XdgInstalledApps : public InstalledApps {
 public:
  XdgInstalledApps(EnvLookup env, ProcessLauncher& processes);

  std::vector<InstalledApp> list() override;
  Status start(std::string_view id) override;

 private:
  struct Found {
    std::string id;
    std::filesystem::path file;
    DesktopEntry entry;
  };

  // The "applications" folders in search order; only folders that exist.
  std::vector<std::filesystem::path> folders() const;
  void scan(const std::filesystem::path& root, const std::filesystem::path& folder, int depth,
            std::vector<std::string>& seen_ids);
  const std::vector<Found>& entries();  // under mu_

  EnvLookup env_;
  ProcessLauncher& processes_;
  std::mutex mu_;
  std::optional<std::vector<Found>> entries_;  // the listed entries, once read
};

}  // namespace morvane::linux_os
