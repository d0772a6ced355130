// Simulated microphone users: the list the test sets, returned as it is until the next change,
// or a scripted failure.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/microphone_users.h"

namespace morvane::sim {

class SimMicrophoneUsers : public MicrophoneUsers {
 public:
  Result<std::vector<MicrophoneUser>> list() override;

  void set_users(std::vector<MicrophoneUser> users);
  void fail(std::optional<std::string> text);
  // How many times list() was asked.
  int queries() const;

 private:
  mutable std::mutex mu_;
  std::vector<MicrophoneUser> users_;
  std::optional<std::string> error_;
  int queries_ = 0;
};

}  // namespace morvane::sim
