// Plays the program's sounds through PulseAudio on the default output. A PCM or float WAV image
// becomes a playback stream fed from memory on the loop thread; a new sound ends the one still
// playing. Every failure (no server, an image it cannot read) is silent.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/pulse_connection.h"
#include "platform/sound_player.h"

namespace morvane::linux_os {

struct PlayingSound;

class PulseSoundPlayer : public SoundPlayer {
 public:
  explicit PulseSoundPlayer(std::shared_ptr<PulseConnection> pulse);
  ~PulseSoundPlayer() override;
  void play_wav(std::string wav) override;

 private:
  void stop_locked();

  std::shared_ptr<PulseConnection> pulse_;
  std::unique_ptr<PlayingSound> playing_;  // guarded by the loop lock
};

// The sample layout and the sample bytes of a RIFF WAVE image; none when it is not one or its
// format cannot be played (PCM of 8, 16, 24 or 32 bits, or 32-bit float).
struct WavPlayback {
  pa_sample_spec spec{};
  std::string_view samples;
};
std::optional<WavPlayback> parse_wav_for_playback(std::string_view wav);

}  // namespace morvane::linux_os
