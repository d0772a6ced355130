// The WAV image of a dictation clip: a 44-byte header for 16000 Hz mono 16-bit PCM followed by
// the samples. Used for saved recordings and for uploads to cloud recognition.
#pragma once

#include <string>
#include <vector>

namespace morvane {

inline constexpr size_t kWavHeaderSize = 44;

// Two bytes per sample, little-endian signed 16-bit: the sample clamped to [-1, 1], times 32767,
// truncated toward zero; a sample that is not a number gives 0. Shared with meeting recordings.
std::string samples_to_pcm16(const std::vector<float>& samples);

// The whole file image (bytes). The header always says 16000 Hz, so the samples must be at 16 kHz.
std::string encode_wav(const std::vector<float>& samples);

}  // namespace morvane
