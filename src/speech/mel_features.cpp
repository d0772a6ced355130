/*
 * Computes log-mel features from audio samples. Each windowed frame goes through a complex FFT,
 * its power spectrum is weighted by triangular mel filters, and the clamped energies are turned
 * into logarithms. The window, filterbank and FFT plan are built beforehand and passed in, so they
 * can be reused across calls, while the working buffers belong to each call.
 */
#include "speech/mel_features.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace morvane {

namespace {

constexpr double kMelTop = 2840.023046708319;  // HTK mel value of 8000 Hz
constexpr size_t kMelPoints = kMelBands + 2;

// Takes out fours before twos, so 320 gives 4, 4, 4, 5. n must be at least 1, as 0 would divide
// forever. The assert checks the remainder only in builds without NDEBUG.
std::vector<size_t> factorize(size_t n) {
  std::vector<size_t> factors;
  for (size_t p : {4, 2, 3, 5}) {
    while (n % p == 0) {
      factors.push_back(p);
      n /= p;
    }
  }
  assert(n == 1 && "FFT length must be a product of 2, 3 and 5");
  return factors;
}

}  // namespace

FftPlan::FftPlan(size_t length) : length_(length), factors_(factorize(length)) {
  twiddles_.reserve(length);
  for (size_t k = 0; k < length; ++k) {
    const double angle = -2.0 * std::numbers::pi * double(k) / double(length);
    twiddles_.emplace_back(float(std::cos(angle)), float(std::sin(angle)));
  }
}

// Both spans need at least length_ elements and must not overlap, because the transform reads
// scratch while writing data. The result is not scaled.
void FftPlan::forward(std::span<std::complex<float>> data,
                      std::span<std::complex<float>> scratch) const {
  if (length_ < 2) return;
  std::copy(data.begin(), data.begin() + ptrdiff_t(length_), scratch.begin());
  transform(scratch.data(), data.data(), length_, 1, 0);
}

// Mixed-radix decimation in time: the n outputs are p interleaved sub-transforms of n / p points
// each, combined by a direct p-point transform with twiddles.
void FftPlan::transform(const std::complex<float>* in, std::complex<float>* out, size_t n,
                        size_t stride, size_t factor_index) const {
  if (n == 1) {
    out[0] = in[0];
    return;
  }
  const size_t p = factors_[factor_index];
  const size_t m = n / p;
  // Sub-transform q reads every p-th input starting at q and writes its m results side by side
  // from out[q * m].
  for (size_t q = 0; q < p; ++q)
    transform(in + q * stride, out + q * m, m, stride * p, factor_index + 1);
  const size_t step = length_ / n;  // twiddle index step for a transform of n points
  // Sized for the largest factor that factorize yields. The sums are held back because the p
  // outputs for k land in the same cells their inputs come from.
  std::complex<float> sums[5];
  for (size_t k = 0; k < m; ++k) {
    for (size_t s = 0; s < p; ++s) {
      std::complex<float> sum = 0.0f;
      for (size_t q = 0; q < p; ++q) {
        // One table serves every level. For length 320 and n = 80, step is 4; with p = 4, m = 20,
        // q = 3, k = 19 and s = 3 the index is 3 * 79 * 4 = 948, which wraps to 308.
        sum += out[q * m + k] * twiddles_[(q * (k + s * m) * step) % length_];
      }
      sums[s] = sum;
    }
    for (size_t s = 0; s < p; ++s) out[k + s * m] = sums[s];
  }
}

std::array<float, kMelFrameLength> hann_window() {
  std::array<float, kMelFrameLength> window{};
  const float pi = std::numbers::pi_v<float>;
  for (size_t i = 0; i < kMelFrameLength; ++i) {
    // Dividing by the full length gives the periodic form: the window starts at 0, and its last
    // value is not 0.
    window[i] = 0.5f - 0.5f * std::cos(2.0f * pi * float(i) / float(kMelFrameLength));
  }
  return window;
}

std::vector<float> mel_filterbank() {
  std::array<double, kMelPoints> hz{};
  for (size_t j = 0; j < kMelPoints; ++j) {
    const double mel = double(j) * kMelTop / double(kMelPoints - 1);
    hz[j] = 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
  }
  std::vector<float> weights(kMelBins * kMelBands, 0.0f);
  for (size_t k = 0; k < kMelBins; ++k) {
    const double f = double(k) * 8000.0 / double(kMelBins - 1);
    for (size_t m = 0; m < kMelBands; ++m) {
      const double rising = (f - hz[m]) / (hz[m + 1] - hz[m]);
      const double falling = (hz[m + 2] - f) / (hz[m + 2] - hz[m + 1]);
      // Band m rises from hz[m] to 1 at hz[m + 1] and falls to 0 at hz[m + 2], which is why two
      // more points than bands are needed. Outside the triangle one slope is negative, and the
      // maximum turns it into 0.
      weights[k * kMelBands + m] = float(std::max(0.0, std::min(rising, falling)));
    }
  }
  return weights;
}

size_t mel_frame_count(size_t samples) {
  // The guard keeps the unsigned subtraction from wrapping. Trailing samples that do not fill a
  // whole frame are ignored.
  return samples < kMelFrameLength ? 0 : (samples - kMelFrameLength) / kMelHop + 1;
}

std::vector<float> log_mel_features(std::span<const float> samples,
                                    const std::array<float, kMelFrameLength>& window,
                                    const std::vector<float>& filterbank, const FftPlan& fft) {
  const size_t frames = mel_frame_count(samples.size());
  std::vector<float> features(kMelBands * frames, 0.0f);
  std::vector<std::complex<float>> buffer(kMelFrameLength);
  std::vector<std::complex<float>> scratch(kMelFrameLength);
  std::array<float, kMelBins> power{};
  for (size_t t = 0; t < frames; ++t) {
    const float* frame = samples.data() + t * kMelHop;
    for (size_t i = 0; i < kMelFrameLength; ++i) buffer[i] = {frame[i] * window[i], 0.0f};
    // Overwrites buffer with the spectrum, so it is refilled for each frame. The plan's length
    // must match kMelFrameLength.
    fft.forward(buffer, scratch);
    for (size_t k = 0; k < kMelBins; ++k)
      power[k] = buffer[k].real() * buffer[k].real() + buffer[k].imag() * buffer[k].imag();
    for (size_t m = 0; m < kMelBands; ++m) {
      float energy = 0.0f;
      for (size_t k = 0; k < kMelBins; ++k) energy += power[k] * filterbank[k * kMelBands + m];
      // Stored band by band, unlike the bin-major filterbank. The limits keep the logarithm within
      // about -20.7 to 20.7, so silence gives no minus infinity. The argument order matters: with
      // 1e-9f first, std::max returns it for a NaN energy.
      features[m * frames + t] = std::log(std::min(1e9f, std::max(1e-9f, energy)));
    }
  }
  return features;
}

}  // namespace morvane
