// Plays a sound from memory. A new sound stops the one still playing; playback runs on while
// the caller goes on, and every failure is silent.
#pragma once

#include <string>

namespace morvane {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // `wav` holds a whole RIFF WAVE file; the player keeps it for as long as it plays.
  virtual void play_wav(std::string wav) = 0;
};

}  // namespace morvane
