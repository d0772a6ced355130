// The installer step of the self-update: hands a downloaded package, whose signature the update
// cycle has already verified, to the system's installer.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace morvane {

// What the feed announced for this platform: everything the install step needs.
struct UpdateRelease {
  std::string version;
  std::string notes;      // empty when the feed has none
  std::string pub_date;   // as announced, or empty
  std::string url;        // address of the package
  std::string signature;  // Base64 of the package's minisign signature file
};

class UpdaterInstall {
 public:
  virtual ~UpdaterInstall() = default;
  // Writes the package out as an installer file and hands it to the system's installer
  // (`install_mode` for installers that take one, "passive": progress only, no questions).
  // Success means the installer has taken over and the program is to end at once; a failure
  // (including a refused privilege prompt) leaves nothing running and returns the reason.
  virtual Status start_installer(const UpdateRelease& release, std::string_view install_mode,
                                 std::string_view package) = 0;
};

}  // namespace morvane
