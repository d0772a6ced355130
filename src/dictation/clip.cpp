#include "dictation/clip.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace morvane {

namespace {

// Root mean square of samples[begin, end); end > begin.
float frame_level(const std::vector<float>& samples, size_t begin, size_t end) {
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
  return float(std::sqrt(sum / double(end - begin)));
}

// Levels of the full frames only; a trailing partial frame is left out.
std::vector<float> full_frame_levels(const std::vector<float>& samples) {
  size_t n = samples.size() / kLevelFrame;
  std::vector<float> levels(n);
  for (size_t f = 0; f < n; ++f) {
    levels[f] = frame_level(samples, f * kLevelFrame, (f + 1) * kLevelFrame);
  }
  return levels;
}

// Ascending; a level that is not a number (from samples that are not numbers) sorts first, so
// the comparison stays a strict weak order.
std::vector<float> sorted_levels(std::vector<float> levels) {
  std::sort(levels.begin(), levels.end(), [](float a, float b) {
    if (std::isnan(a)) return !std::isnan(b);
    return !std::isnan(b) && a < b;
  });
  return levels;
}

// The larger of the two; a value that is not a number gives the minimum.
float at_least(float minimum, float value) {
  return std::max(minimum, value);
}

}  // namespace

bool has_speech(const std::vector<float>& samples) {
  std::vector<float> levels = full_frame_levels(samples);
  size_t n = levels.size();
  if (n < 10) return false;
  std::vector<float> sorted = sorted_levels(levels);
  float floor = sorted[n / 10];
  float threshold = at_least(0.0012f, 2.5f * floor);
  size_t loud = 0;
  size_t strong = 0;
  for (float level : levels) {
    if (level > threshold) ++loud;
    if (level > 0.006f) ++strong;
  }
  if (loud >= 12 && sorted.back() > at_least(0.002f, 4 * floor)) return true;
  return strong >= 25 && 2 * strong > n - 1;
}

void normalize_quiet_audio(std::vector<float>& samples) {
  std::vector<float> levels = full_frame_levels(samples);
  size_t n = levels.size();
  if (n < 10) return;
  std::vector<float> sorted = sorted_levels(std::move(levels));
  float p95 = sorted[std::min(n - 1, n * 95 / 100)];
  if (!(p95 > 0 && p95 < 0.012f)) return;
  float gain = std::min(0.06f / p95, 30.0f);
  for (float& s : samples) s = std::clamp(s * gain, -1.0f, 1.0f);
}

std::vector<float> trim_silent_stretches(const std::vector<float>& samples) {
  constexpr size_t kMargin = 15;   // frames kept on each side of a loud frame (0.3 s)
  constexpr size_t kLongGap = 75;  // silent runs this long are cut (1.5 s)
  if (samples.size() <= 10 * kLevelFrame) return samples;
  size_t n = (samples.size() + kLevelFrame - 1) / kLevelFrame;
  std::vector<float> levels(n);
  for (size_t f = 0; f < n; ++f) {
    levels[f] =
        frame_level(samples, f * kLevelFrame, std::min(samples.size(), (f + 1) * kLevelFrame));
  }
  float floor = sorted_levels(levels)[n / 10];
  float threshold = at_least(0.004f, 3 * floor);

  std::vector<bool> kept(n, false);
  for (size_t f = 0; f < n; ++f) {
    if (!(levels[f] > threshold)) continue;
    size_t from = f >= kMargin ? f - kMargin : 0;
    size_t to = std::min(n - 1, f + kMargin);
    for (size_t g = from; g <= to; ++g) kept[g] = true;
  }
  // Fill short unmarked runs that lie between two marked frames.
  std::optional<size_t> last_kept;
  for (size_t f = 0; f < n; ++f) {
    if (!kept[f]) continue;
    if (last_kept && f - *last_kept - 1 > 0 && f - *last_kept - 1 < kLongGap) {
      for (size_t g = *last_kept + 1; g < f; ++g) kept[g] = true;
    }
    last_kept = f;
  }
  if (!last_kept) return samples;

  std::vector<float> out;
  out.reserve(samples.size());
  for (size_t f = 0; f < n; ++f) {
    if (!kept[f]) continue;
    auto begin = samples.begin() + std::ptrdiff_t(f * kLevelFrame);
    auto end = samples.begin() + std::ptrdiff_t(std::min(samples.size(), (f + 1) * kLevelFrame));
    out.insert(out.end(), begin, end);
  }
  return out;
}

}  // namespace morvane
