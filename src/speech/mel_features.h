// The log-mel front end of the GigaAM model: 20 ms Hann frames every 10 ms, a 320-point FFT, 64
// HTK mel filters up to 8 kHz and the natural log of each filter's energy.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace morvane {

inline constexpr size_t kMelFrameLength = 320;  // 20 ms at 16 kHz
inline constexpr size_t kMelHop = 160;          // 10 ms
inline constexpr size_t kMelBins = 161;         // FFT bins 0..160 (0 to 8000 Hz in 50 Hz steps)
inline constexpr size_t kMelBands = 64;

// A forward, unnormalised complex FFT of one fixed length in single precision; the length must be
// a product of 2, 3 and 5. Immutable once
// planned: several threads may transform at once, each with its own buffers.
class FftPlan {
 public:
  explicit FftPlan(size_t length);
  size_t length() const { return length_; }
  // Transforms `data` in place; `scratch` must hold `length()` values.
  void forward(std::span<std::complex<float>> data, std::span<std::complex<float>> scratch) const;

 private:
  void transform(const std::complex<float>* in, std::complex<float>* out, size_t n, size_t stride,
                 size_t factor_index) const;

  size_t length_;
  std::vector<size_t> factors_;
  std::vector<std::complex<float>> twiddles_;  // e^(-2 pi i k / length), k = 0..length-1
};

// The periodic Hann window of 320 points, computed in single precision.
std::array<float, kMelFrameLength> hann_window();

// Mel filter weights laid out bin-major: weights[k * 64 + m] is bin k's weight in filter m.
std::vector<float> mel_filterbank();

// The frames of n samples: none below 320 samples, else (n - 320) / 160 + 1.
size_t mel_frame_count(size_t samples);

// Log-mel features of the samples laid out band-major, features[m * T + t], with T the frame
// count; empty when there are fewer than 320 samples.
std::vector<float> log_mel_features(std::span<const float> samples,
                                    const std::array<float, kMelFrameLength>& window,
                                    const std::vector<float>& filterbank, const FftPlan& fft);

}  // namespace morvane
