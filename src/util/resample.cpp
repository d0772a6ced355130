#include "util/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>

namespace morvane {

namespace {

// The low-pass in front of a conversion down to 16 kHz: flat to 7 kHz and stopped from 8 kHz,
// the output's Nyquist frequency, so no tone above it folds back into the band.
constexpr double kPassHz = 7000;
constexpr double kStopHz = 8000;
constexpr double kStopbandDb = 80;
// Kaiser's rules for that attenuation: the window's shape, and the filter's span in input
// samples, which grows with the input rate (about 241 taps at 48 kHz).
constexpr double kKaiserBeta = 0.1102 * (kStopbandDb - 8.7);
constexpr double kSpanPerInputHz =
    (kStopbandDb - 7.95) / (2.285 * 2 * std::numbers::pi * (kStopHz - kPassHz));
// Bounds that keep absurd rates (from a damaged media file) cheap: past them the transition
// band widens, or the positions are rounded to 1 / phases of an input sample.
constexpr size_t kMaxHalfSpan = 4096;
constexpr size_t kMaxWeights = size_t(1) << 18;
// Independent partial sums in the filter's inner loop, so the additions need not wait for each
// other; a row's length is a multiple of it.
constexpr size_t kLanes = 8;

// The filter as one row of weights per fraction of an input sample where an output can fall.
struct PolyphaseFilter {
  size_t half = 0;    // a row covers the inputs floor(pos) - half + 1 ... floor(pos) + half
  size_t phases = 1;  // rows; row p serves the positions floor(pos) + p / phases
  std::vector<float> weights;
};

double bessel_i0(double x) {
  double sum = 1, term = 1;
  const double q = x * x / 4;
  for (int k = 1; term > sum * 1e-12; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
  }
  return sum;
}

double sinc(double x) {
  if (x == 0) return 1;
  const double a = std::numbers::pi * x;
  return std::sin(a) / a;
}

// One row: the windowed sinc at the distances from position floor(pos) + fraction to each tap,
// scaled so the row sums to 1 and a constant signal keeps its level.
void fill_row(float* row, double fraction, size_t half, double cutoff) {
  const size_t taps = 2 * half;
  const double window_scale = 1 / bessel_i0(kKaiserBeta);
  double sum = 0;
  std::vector<double> w(taps);
  for (size_t t = 0; t < taps; ++t) {
    const double d = fraction + double(half) - 1 - double(t);  // within [-half, half)
    const double u = d / double(half);
    const double window = bessel_i0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - u * u)));
    w[t] = sinc(2 * cutoff * d) * window * window_scale;
    sum += w[t];
  }
  for (size_t t = 0; t < taps; ++t) row[t] = float(w[t] / sum);
}

PolyphaseFilter design_filter(uint32_t rate) {
  PolyphaseFilter f;
  const auto half = size_t(std::ceil(kSpanPerInputHz * rate / 2));
  f.half = std::clamp<size_t>((half + kLanes / 2 - 1) / (kLanes / 2) * (kLanes / 2), kLanes / 2,
                              kMaxHalfSpan);
  const size_t taps = 2 * f.half;
  // The positions i * rate / 16000 fall on 16000 / gcd fractions of an input sample.
  const size_t exact = kClipSampleRate / std::gcd(rate, kClipSampleRate);
  f.phases = std::max<size_t>(1, std::min(exact, kMaxWeights / taps));
  const double cutoff = (kPassHz + kStopHz) / 2 / double(rate);  // in cycles per input sample
  f.weights.resize(f.phases * taps);
  for (size_t p = 0; p < f.phases; ++p) {
    fill_row(f.weights.data() + p * taps, double(p) / double(f.phases), f.half, cutoff);
  }
  return f;
}

float dot(const float* x, const float* w, size_t taps) {
  float acc[kLanes] = {};
  for (size_t t = 0; t < taps; t += kLanes) {
    for (size_t k = 0; k < kLanes; ++k) acc[k] += x[t + k] * w[t + k];
  }
  float sum = 0;
  for (float a : acc) sum += a;
  return sum;
}

// The weighted sum of the inputs first ... first + taps - 1, the ends repeated past the edges.
float weighted_sum(const std::vector<float>& x, ptrdiff_t first, const float* w, size_t taps) {
  const auto n = ptrdiff_t(x.size());
  if (first >= 0 && first + ptrdiff_t(taps) <= n) return dot(x.data() + first, w, taps);
  float sum = 0;
  for (size_t t = 0; t < taps; ++t) {
    sum += x[size_t(std::clamp(first + ptrdiff_t(t), ptrdiff_t(0), n - 1))] * w[t];
  }
  return sum;
}

std::vector<float> downsample(const std::vector<float>& samples, uint32_t rate, size_t out_len) {
  const PolyphaseFilter f = design_filter(rate);
  const size_t taps = 2 * f.half;
  std::vector<float> out(out_len);
  for (size_t i = 0; i < out_len; ++i) {
    // Position i * rate / 16000 in integers: whole input samples and a remainder in 16000ths.
    const uint64_t scaled = uint64_t(i) * rate;
    uint64_t whole = scaled / kClipSampleRate;
    uint64_t phase = (scaled % kClipSampleRate * f.phases + kClipSampleRate / 2) / kClipSampleRate;
    if (phase == f.phases) {
      ++whole;
      phase = 0;
    }
    const ptrdiff_t first = ptrdiff_t(whole) - ptrdiff_t(f.half) + 1;
    out[i] = weighted_sum(samples, first, f.weights.data() + phase * taps, taps);
  }
  return out;
}

}  // namespace

std::vector<float> resample_to_16k(const std::vector<float>& samples, uint32_t rate) {
  if (samples.empty() || rate == 0) return {};
  if (rate == kClipSampleRate) return samples;
  const double ratio = double(rate) / double(kClipSampleRate);
  const auto out_len = size_t(std::floor(double(samples.size()) / ratio));
  if (rate < kClipSampleRate) return resample_linear(samples, ratio, out_len);
  return downsample(samples, rate, out_len);
}

std::vector<float> resample_linear(const std::vector<float>& samples, double ratio,
                                   size_t out_len) {
  size_t n = samples.size();
  if (n == 0) return {};
  std::vector<float> out(out_len);
  for (size_t i = 0; i < out_len; ++i) {
    double pos = double(i) * ratio;
    double whole = std::floor(pos);
    auto j = size_t(whole);
    size_t lo = std::min(j, n - 1);
    size_t hi = std::min(j + 1, n - 1);
    auto frac = float(pos - whole);
    out[i] = samples[lo] + (samples[hi] - samples[lo]) * frac;
  }
  return out;
}

}  // namespace morvane
