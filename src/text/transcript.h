// Clean-up of raw recognition text: noise tags, subtitle-credit tails, trailing hallucination
// phrases, spacing, and sentences repeated by the recogniser.
#pragma once

#include <string>
#include <string_view>

#include "util/regex.h"

namespace morvane {

// Removes noise tags, cuts a subtitle-credit tail, drops trailing hallucination sentences and
// normalises spacing; the empty text when no letter or digit is left.
std::string clean_transcript(std::string_view text);

// Drops a sentence of three or more words that repeats the last retained sentence (compared
// trimmed, without edge non-alphanumerics, lower-cased); sentences are joined with one space.
std::string drop_repeated_sentences(std::string_view text);

// The patterns clean_transcript runs, in its order, so their cost can be measured on their own.
struct TranscriptPatterns {
  const Regex& noise_tag;
  const Regex& credit_tail;
  const Regex& sentence;
  const Regex& hallucination;
  const Regex& space_run;
};
TranscriptPatterns transcript_patterns();

// Strips . ! ? … , ; : - – — « » " ' ( ) [ ] and the space from both ends.
std::string_view trim_edge_punct(std::string_view text);

// Strips everything that is not a letter or digit (any script) from both ends.
std::string_view trim_non_alnum(std::string_view text);

}  // namespace morvane
