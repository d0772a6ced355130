// A recognised piece of speech with its place in the audio: what long-audio recognition yields
// and what transcripts, subtitles and speaker lines are built from.
#pragma once

#include <string>

namespace morvane {

struct TranscriptSegment {
  std::string text;
  double start = 0;  // seconds from the beginning of the recognised samples
  double end = 0;
  bool operator==(const TranscriptSegment&) const = default;
};

}  // namespace morvane
