// The WAV readers on any bytes: the sound files' sample finder and volume scaling, and the
// player's format reader. A layout within the buffer or nothing, never a crash or a read past
// the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/sounds.h"
#include "platform/linux/sound_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane;
  std::string_view wav(reinterpret_cast<const char*>(data), size);
  if (auto samples = find_wav_samples(wav)) {
    if (samples->offset > wav.size() || samples->size > wav.size() - samples->offset) {
      __builtin_trap();  // a range outside the buffer
    }
  }
  (void)apply_wav_volume(std::string(wav), 0.5f);
  if (auto playback = linux_os::parse_wav_for_playback(wav)) {
    const char* begin = playback->samples.data();
    if (!playback->samples.empty() &&
        (begin < wav.data() || begin + playback->samples.size() > wav.data() + wav.size())) {
      __builtin_trap();
    }
  }
  return 0;
}
