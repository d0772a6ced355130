/*
 * Appends each WAV string to a list under a mutex, without playing it.
 */
#include "platform/sim/sound_player.h"

namespace morvane::sim {

void SimSoundPlayer::play_wav(std::string wav) {
  std::lock_guard lock(mu_);
  played_.push_back(std::move(wav));
}

std::vector<std::string> SimSoundPlayer::played() const {
  std::lock_guard lock(mu_);
  return played_;
}

}  // namespace morvane::sim
