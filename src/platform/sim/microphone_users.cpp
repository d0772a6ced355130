/*
 * Hands out a copy of the scripted user list, or the scripted error, and counts the questions.
 */
#include "platform/sim/microphone_users.h"

namespace morvane::sim {

Result<std::vector<MicrophoneUser>> SimMicrophoneUsers::list() {
  std::lock_guard lock(mu_);
  ++queries_;
  // The count above includes failed calls. Only nullopt turns the failure off.
  if (error_) return err(*error_);
  return users_;
}

void SimMicrophoneUsers::set_users(std::vector<MicrophoneUser> users) {
  std::lock_guard lock(mu_);
  users_ = std::move(users);
}

void SimMicrophoneUsers::fail(std::optional<std::string> text) {
  std::lock_guard lock(mu_);
  error_ = std::move(text);
}

int SimMicrophoneUsers::queries() const {
  std::lock_guard lock(mu_);
  return queries_;
}

}  // namespace morvane::sim
