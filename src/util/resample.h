// Conversion of mono 32-bit float audio to the 16 kHz that speech recognition takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

inline constexpr uint32_t kClipSampleRate = 16000;

// The samples at 16000 Hz, floor(count × 16000 / rate) of them; output i stands at input
// position i × rate / 16000. Higher rates pass a windowed-sinc low-pass (flat to 7 kHz, at
// least 80 dB down from 8 kHz) evaluated at those positions, so nothing above 8 kHz folds into
// the band; lower rates are interpolated linearly. A rate of 16000 gives a copy; a rate of 0
// gives no samples. Samples past either end count as copies of the end samples.
std::vector<float> resample_to_16k(const std::vector<float>& samples, uint32_t rate);

// Linear interpolation at positions i * ratio for i below `out_len`; the last input sample is
// repeated past the end.
std::vector<float> resample_linear(const std::vector<float>& samples, double ratio, size_t out_len);

}  // namespace morvane
