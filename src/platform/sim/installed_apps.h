// Simulated installed applications: a scripted list of entries and a record of the ones
// started. Starting an id that is not in the list fails, as does every start after the test
// made starting fail.
#pragma once

#include <mutex>

#include "platform/installed_apps.h"

namespace morvane::sim {

class SimInstalledApps : public InstalledApps {
 public:
  std::vector<InstalledApp> list() override;
  Status start(std::string_view id) override;

  void set_apps(std::vector<InstalledApp> apps);
  void fail_starts(bool fail);
  std::vector<std::string> started() const;  // ids started, in order

 private:
  mutable std::mutex mu_;
  std::vector<InstalledApp> apps_;
  std::vector<std::string> started_;
  bool fail_ = false;
};

}  // namespace morvane::sim
