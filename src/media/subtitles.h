// Transcript texts built from timed segments: plain paragraphs and SRT subtitles (cues of up to
// two lines, or short one-line captions). Pure functions: no state, no locks, no failure; the
// segments are taken in the order given and never sorted. All lengths count characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "speech/transcript_segment.h"

namespace morvane {

// A timed word or a cue; a cue's text holds at most one line break.
struct TimedText {
  std::string text;
  double start = 0;
  double end = 0;
};

// The segments as paragraphs joined by "\n\n", ending with "\n". A paragraph closes only after a
// sentence end, at a pause of 1.5 s or more or once it is longer than 700 characters.
std::string segments_to_paragraphs(const std::vector<TranscriptSegment>& segments);

// SRT subtitles; `short_captions` gives one-line captions of at most three words.
std::string build_srt(const std::vector<TranscriptSegment>& segments, bool short_captions);

// The steps of build_srt, exposed for tests.
std::vector<TimedText> group_words_into_cues(const std::vector<TimedText>& words, size_t max_words,
                                             size_t max_chars);
std::string wrap_cue_text(std::string_view text, size_t width);
std::string srt_time(double seconds);  // HH:MM:SS,mmm

// The text split at Unicode white space; no empty pieces.
std::vector<std::string> split_white(std::string_view text);

}  // namespace morvane
