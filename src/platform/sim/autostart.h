// Simulated autostart entry: an on/off flag with the launch arguments it would start with.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/autostart.h"

namespace morvane::sim {

class SimAutostart : public Autostart {
 public:
  explicit SimAutostart(std::vector<std::string> launch_args = {});

  Status enable() override;
  Status disable() override;
  Result<bool> is_enabled() override;

  // Every call fails with this text until it is set to "" again.
  void fail_with(std::string error);
  bool enabled() const;  // the entry's state, readable even while failing
  std::vector<std::string> launch_args() const { return launch_args_; }

 private:
  const std::vector<std::string> launch_args_;
  mutable std::mutex mu_;
  bool enabled_ = false;
  std::string error_;
};

}  // namespace morvane::sim
