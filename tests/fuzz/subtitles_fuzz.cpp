// The WebVTT/SRT reader on any bytes: segments with finite times and one-line texts, never a
// crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/subtitle_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const TranscriptSegment& s : parse_subtitle_file(text)) {
    if (!std::isfinite(s.start) || !std::isfinite(s.end)) __builtin_trap();
    if (s.text.empty() || s.text.find('\n') != std::string::npos) __builtin_trap();
  }
  if (auto time = parse_cue_time(text); time && !std::isfinite(*time)) __builtin_trap();
  return 0;
}
