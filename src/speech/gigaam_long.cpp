/*
 * Turns long audio into timed text segments. The samples are cut into chunks near quiet points,
 * each chunk is recognised into words whose times count from the start of the whole audio, and the
 * collected words are grouped at sentence ends, pauses and a length limit. Each group is joined,
 * tidied and cleaned before it becomes a segment. Nothing is returned until the last chunk is
 * done, so a cancelled job or a failed chunk discards the words found so far.
 */
#include "speech/gigaam_long.h"

#include <array>
#include <limits>
#include <utility>

#include "speech/long_audio.h"
#include "text/chars.h"
#include "text/mixed_script.h"
#include "text/transcript.h"
#include "util/regex.h"

namespace morvane {

namespace {

constexpr size_t kMaxChunk = 384000;    // 24 s
constexpr size_t kSearchFrom = 240000;  // 15 s
constexpr size_t kQuietWindow = 3200;   // 200 ms
constexpr size_t kQuietStep = 1600;     // 100 ms
constexpr size_t kShortestRest = 1600;  // 100 ms
constexpr double kWordGap = 1.0;        // seconds
constexpr double kLongestSegment = 12.0;

struct PunctuationRule {
  Regex pattern;
  std::string_view replacement;
};

// Compiled once, on the first call. The rules run in array order, each on the result of the one
// before. The back-reference in the first collapses only repeats of the same mark: "!!" becomes
// "!", while "?!" stays. The last turns runs of two or more white-space characters into one space,
// but leaves a single tab or line break alone.
const std::array<PunctuationRule, 6>& punctuation_rules() {
  static const std::array<PunctuationRule, 6> rules{{
      {must_compile(R"(([,.!?…])\1+)"), "$1"},
      {must_compile(R"(\s+([,.!?…:;»]))"), "$1"},
      {must_compile(R"(«\s+)"), "«"},
      {must_compile(R"(—(?=\p{L}))"), "— "},
      {must_compile(R"((^|\s)—\s*([,.]))"), "$1$2"},
      {must_compile(R"(\s{2,})"), " "},
  }};
  return rules;
}

// The centre of the quietest window after 15 s, or pos + 24 s when no window has a finite energy.
size_t quiet_cut(std::span<const float> samples, size_t pos) {
  size_t cut = pos + kMaxChunk;
  float least = std::numeric_limits<float>::max();
  // The caller must have more than kMaxChunk samples left after pos. Window starts run from 240000
  // to 380800 past pos, so a chosen centre lies 241600 to 382400 past it. On equal energy the
  // earliest window wins, and a NaN energy fails the comparison and is passed over.
  for (size_t start = pos + kSearchFrom; start + kQuietWindow <= pos + kMaxChunk;
       start += kQuietStep) {
    float energy = 0.0f;
    for (size_t i = start; i < start + kQuietWindow; ++i) energy += samples[i] * samples[i];
    if (energy < least) {
      least = energy;
      cut = start + kQuietWindow / 2;
    }
  }
  return cut;
}

}  // namespace

std::vector<GigaAmChunk> plan_gigaam_chunks(std::span<const float> samples) {
  std::vector<GigaAmChunk> chunks;
  const size_t n = samples.size();
  size_t pos = 0;
  // n - pos cannot wrap, since a cut is at most kMaxChunk past pos and the loop needs more than
  // that. For 480000 silent samples the first cut is 241600, giving [0, 241600) and [241600,
  // 480000).
  while (n - pos > kMaxChunk) {
    const size_t cut = quiet_cut(samples, pos);
    chunks.push_back({pos, cut});
    pos = cut;
  }
  if (n - pos > kShortestRest) chunks.push_back({pos, n});
  return chunks;
}

Result<std::vector<TranscriptSegment>> transcribe_long_gigaam(const GigaAmModel& model,
                                                              std::span<const float> samples,
                                                              const LongAudioJob& job) {
  const std::vector<GigaAmChunk> chunks = plan_gigaam_chunks(samples);
  std::vector<Word> words;
  size_t done = 0;
  for (const GigaAmChunk& chunk : chunks) {
    wait_while_dictating(job);
    // Checked after the wait, because a cancel also ends the wait.
    if (job_cancelled(job)) return err(std::string(kGigaAmJobCancelled));
    Result<std::vector<Word>> chunk_words =
        recognize_gigaam_chunk(model, samples.subspan(chunk.begin, chunk.end - chunk.begin),
                               double(chunk.begin) / kGigaAmSampleRate);
    if (!chunk_words) return err(chunk_words.error());
    words.insert(words.end(), chunk_words->begin(), chunk_words->end());
    ++done;
    if (job.progress != nullptr) job.progress->report(double(done) / double(chunks.size()));
  }
  return group_words_into_segments(words);
}

std::vector<TranscriptSegment> group_words_into_segments(const std::vector<Word>& words) {
  std::vector<TranscriptSegment> segments;
  std::vector<const Word*> group;
  for (const Word& w : words) {
    // Tested before the word is added, so the word that breaks a limit opens the next group. With
    // a group starting at 2.0 s, a word ending at 14.5 s spans 12.5 s and flushes it. A single
    // word longer than the limit still forms its own segment.
    if (!group.empty() && (w.start - group.back()->end > kWordGap ||
                           w.end - group.front()->start > kLongestSegment)) {
      flush_word_group(group, segments);
    }
    group.push_back(&w);
    if (w.text.ends_with('.') || w.text.ends_with('!') || w.text.ends_with('?') ||
        w.text.ends_with("\u2026")) {
      flush_word_group(group, segments);
    }
  }
  flush_word_group(group, segments);
  return segments;
}

void flush_word_group(std::vector<const Word*>& group, std::vector<TranscriptSegment>& segments) {
  if (group.empty()) return;
  std::string text;
  // No separator is added, as each word's text brings its own leading space.
  for (const Word* w : group) text += w->text;
  text = clean_transcript(tidy_gigaam_text(text));
  if (!text.empty()) segments.push_back({std::move(text), group.front()->start, group.back()->end});
  group.clear();
}

std::string tidy_gigaam_text(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t space = text.find(' ', pos);
    // Splitting at single spaces lets each word be repaired alone; empty pieces keep double spaces
    // in place for the rules below.
    joined +=
        fix_mixed_script(text.substr(pos, space == std::string_view::npos ? space : space - pos));
    if (space == std::string_view::npos) break;
    joined += ' ';
    pos = space + 1;
  }
  // A rule that hits the backtracking limit leaves the text as it was.
  for (const PunctuationRule& rule : punctuation_rules()) {
    joined = rule.pattern.replace_all(joined, rule.replacement);
  }
  return std::string(trim_white(joined));
}

}  // namespace morvane
