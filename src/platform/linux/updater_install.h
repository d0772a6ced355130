// The installer step on this system: the verified package is written to a private folder, and
// the command that would start it is recorded. Nothing from an update is executed yet, so the
// start fails with a text naming the saved package: the program keeps running and the update
// stays pending.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/updater_install.h"

namespace morvane {

class LinuxUpdaterInstall final : public UpdaterInstall {
 public:
  // `folder` is created when missing and kept readable by the user only.
  explicit LinuxUpdaterInstall(std::filesystem::path folder);

  Status start_installer(const UpdateRelease& release, std::string_view install_mode,
                         std::string_view package) override;

  // The command lines that would have been run, one per successful start.
  std::vector<std::vector<std::string>> recorded_commands() const;

 private:
  std::filesystem::path folder_;
  mutable std::mutex mu_;
  std::vector<std::vector<std::string>> commands_;
};

// The installer's file name for a release: the version and the package address's extension,
// reduced to characters that are safe in a file name.
std::string installer_file_name(const UpdateRelease& release);

}  // namespace morvane
