// GigaAM on audio of any length: the plan of chunks of at most 24 s cut at quiet points, the
// recognition chunk by chunk, the grouping of timed words into segments, and the tidying of
// GigaAM text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "speech/engine.h"
#include "speech/gigaam.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kGigaAmJobCancelled = "Задание отменено";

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

// Recognises the (cleaned) samples chunk by chunk, pausing for dictation and stopping between
// chunks when the job is cancelled; reports done chunks / all chunks as progress.
Result<std::vector<TranscriptSegment>> transcribe_long_gigaam(const GigaAmModel& model,
                                                              std::span<const float> samples,
                                                              const LongAudioJob& job);

// Words into segments: a segment ends at a word ending in . ! ? or …, before a gap of more than
// 1 s, and before a word that would stretch it past 12 s.
std::vector<TranscriptSegment> group_words_into_segments(const std::vector<Word>& words);
// Appends the group's tidied, cleaned text as one segment (none when it cleans to nothing) and
// empties the group.
void flush_word_group(std::vector<const Word*>& group, std::vector<TranscriptSegment>& segments);

// Repairs mixed-script words, fixes punctuation spacing and repeats, collapses white-space runs
// and trims the ends.
std::string tidy_gigaam_text(std::string_view text);

}  // namespace morvane
