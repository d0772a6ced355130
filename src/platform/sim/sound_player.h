// Simulated sound output: keeps every sound it was asked to play, in order.
#pragma once

#include <mutex>
#include <vector>

#include "platform/sound_player.h"

namespace morvane::sim {

class SimSoundPlayer : public SoundPlayer {
 public:
  void play_wav(std::string wav) override;
  std::vector<std::string> played() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> played_;
};

}  // namespace morvane::sim
