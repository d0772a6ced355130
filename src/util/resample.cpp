#include "util/resample.h"

#include <algorithm>
#include <cmath>

namespace morvane {

std::vector<float> resample_to_16k(const std::vector<float>& samples, uint32_t rate) {
  if (samples.empty() || rate == 0) return {};
  if (rate == kClipSampleRate) return samples;
  double ratio = double(rate) / double(kClipSampleRate);
  size_t k = std::max<size_t>(1, size_t(std::ceil(ratio)));
  std::vector<float> smoothed;
  const std::vector<float>* source = &samples;
  if (k >= 2) {
    smoothed.resize(samples.size());
    float sum = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      sum += samples[i];
      if (i >= k) sum -= samples[i - k];
      smoothed[i] = sum / float(std::min(i + 1, k));
    }
    source = &smoothed;
  }
  auto out_len = size_t(std::floor(double(samples.size()) / ratio));
  return resample_linear(*source, ratio, out_len);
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
