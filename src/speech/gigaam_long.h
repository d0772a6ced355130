// GigaAM on audio of any length: the plan of chunks of at most 24 s cut at quiet points, and the
// tidying of GigaAM text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

inline constexpr double kGigaAmSampleRate = 16000.0;

// Samples [begin, end) of the 16 kHz buffer.
struct GigaAmChunk {
  size_t begin = 0;
  size_t end = 0;
  bool operator==(const GigaAmChunk&) const = default;
};

// Consecutive chunks from sample 0: each but the last ends at the centre of the quietest 200 ms
// window between 15 s and 24 s into it; a rest of 100 ms or less is left out.
std::vector<GigaAmChunk> plan_gigaam_chunks(std::span<const float> samples);

// Repairs mixed-script words, fixes punctuation spacing and repeats, collapses white-space runs
// and trims the ends.
std::string tidy_gigaam_text(std::string_view text);

}  // namespace morvane
