// The installer step on this system: the verified package is written to a private folder as a
// .deb file and installed by the package manager through the desktop's privilege prompt
// (pkexec asks the user for the administrator's consent). The start succeeds only when the
// package manager reports the package installed; the program then ends, and a cancelled prompt
// or a failed install leaves it running with the update still pending.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/updater_install.h"

namespace morvane {

class LinuxUpdaterInstall final : public UpdaterInstall {
 public:
  // `folder` is created when missing and kept readable by the user only; `processes` runs the
  // privilege prompt and must outlive the installer.
  LinuxUpdaterInstall(std::filesystem::path folder, ProcessLauncher& processes);

  // Blocks until the package manager has ended (the user answers the prompt meanwhile).
  // `install_mode` has no meaning here: the package manager asks nothing after the prompt.
  Status start_installer(const UpdateRelease& release, std::string_view install_mode,
                         std::string_view package) override;

 private:
  std::filesystem::path folder_;
  ProcessLauncher& processes_;
};

// The package file's name for a release: its version reduced to characters that are safe in a
// file name, and ".deb", which the package manager needs to take the argument for a file.
std::string installer_file_name(const UpdateRelease& release);

// The command line that installs `package` (an absolute path) as the administrator: pkexec and
// apt-get, which also brings in dependencies the new version adds. Absolute program paths, so
// neither PATH nor the prompt's policy match can be steered.
std::vector<std::string> package_install_command(const std::filesystem::path& package);

}  // namespace morvane
