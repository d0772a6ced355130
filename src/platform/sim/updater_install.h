// An installer that records each start instead of running anything; a test can make the next
// starts fail with a text.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/updater_install.h"

namespace morvane::sim {

class SimUpdaterInstall final : public UpdaterInstall {
 public:
  struct Start {
    UpdateRelease release;
    std::string install_mode;
    std::string package;
  };

  Status start_installer(const UpdateRelease& release, std::string_view install_mode,
                         std::string_view package) override;

  // Every later start fails with `text` (empty: starts succeed again).
  void fail_with(std::string text);
  std::vector<Start> starts() const;

 private:
  mutable std::mutex mu_;
  std::string failure_;
  std::vector<Start> starts_;
};

}  // namespace morvane::sim
