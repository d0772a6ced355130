/*
 * Builds the transcript in passes: the computer's segments become lines, each microphone segment
 * is checked for an echo against those near it in time, and what remains is sorted by start and
 * joined. The echo check works on single segments before any joining, so dropping one does not
 * take the speech beside it along. Nothing is kept between calls.
 */
#include "meetings/speaker_lines.h"

#include <algorithm>

#include "util/unicode.h"

namespace morvane {

namespace {

constexpr double kEchoTolerance = 1.0;  // seconds
constexpr double kEchoShare = 0.5;      // of the smaller word set; the share must exceed it
constexpr size_t kShortestWord = 3;     // characters
constexpr double kJoiningGap = 1.5;     // seconds; the pause must be below it
constexpr size_t kJoiningLength = 600;  // characters; a line this long takes no more pieces

bool near_in_time(const Line& a, const Line& b) {
  // Both comparisons are strict: with one line ending at 10.0, another starting at 10.9 is near
  // it, one starting at 11.0 is not.
  return a.start < b.end + kEchoTolerance && b.start < a.end + kEchoTolerance;
}

size_t shared_words(const std::set<std::string>& a, const std::set<std::string>& b) {
  size_t n = 0;
  for (const std::string& word : a) n += b.count(word);
  return n;
}

Line segment_line(const TranscriptSegment& segment, std::string_view speaker) {
  return Line{segment.start, segment.end, std::string(speaker), segment.text};
}

}  // namespace

std::set<std::string> word_set(std::string_view text) {
  std::set<std::string> words;
  std::string lower = to_lower(text);
  std::string word;
  size_t chars = 0;
  auto close_word = [&] {
    // The length is counted in characters because the word is UTF-8: two accented letters can take
    // four bytes and are still too short. "Don't go" leaves only "don".
    if (chars >= kShortestWord) words.insert(word);
    word.clear();
    chars = 0;
  };
  size_t pos = 0;
  while (pos < lower.size()) {
    char32_t c = next_char(lower, pos);
    if (is_letter(c) || is_number(c)) {
      append_utf8(word, c);
      ++chars;
    } else {
      close_word();
    }
  }
  // A text that ends in a letter or number has no separator to close its last word.
  close_word();
  return words;
}

bool is_not_echo(const std::vector<Line>& them_lines, const Line& me_line) {
  std::set<std::string> mine;
  bool mine_built = false;
  for (const Line& them : them_lines) {
    if (!near_in_time(them, me_line)) continue;
    // The words are split at the first near line only, so a line with none near costs no
    // splitting.
    if (!mine_built) {
      mine = word_set(me_line.text);
      mine_built = true;
    }
    std::set<std::string> theirs = word_set(them.text);
    // An empty set would make the divisor 0. A microphone line of nothing but short words, such as
    // "ok", is therefore kept.
    if (mine.empty() || theirs.empty()) continue;
    double smaller = static_cast<double>(std::min(mine.size(), theirs.size()));
    // With 4 words against 10, 2 shared give 0.5 and the line stays, 3 give 0.75 and it goes.
    if (static_cast<double>(shared_words(theirs, mine)) / smaller > kEchoShare) return false;
  }
  return true;
}

std::vector<Line> make_them_lines(const std::vector<TranscriptSegment>& system) {
  std::vector<Line> lines;
  lines.reserve(system.size());
  for (const TranscriptSegment& s : system) lines.push_back(segment_line(s, kSpeakerThem));
  return lines;
}

std::vector<Line> collect_mic_lines(const std::vector<TranscriptSegment>& mic,
                                    const std::vector<Line>& them_lines) {
  std::vector<Line> lines;
  for (const TranscriptSegment& s : mic) {
    Line line = segment_line(s, kSpeakerMe);
    if (is_not_echo(them_lines, line)) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<Line> build_transcript_lines(const std::vector<TranscriptSegment>& mic,
                                         const std::vector<TranscriptSegment>& system) {
  std::vector<Line> them = make_them_lines(system);
  std::vector<Line> all = collect_mic_lines(mic, them);
  all.insert(all.end(), them.begin(), them.end());
  // The "me" lines stand first in the vector and a stable sort keeps them first at equal starts.
  std::stable_sort(all.begin(), all.end(),
                   [](const Line& a, const Line& b) { return a.start < b.start; });
  std::vector<Line> out;
  for (Line& line : all) {
    if (!out.empty()) {
      // Only the newest output line can grow, so a line of the other speaker in between prevents
      // joining. Overlapping lines give a negative pause and join too.
      Line& last = out.back();
      if (last.speaker == line.speaker && line.start - last.end < kJoiningGap &&
          count_scalars(last.text) < kJoiningLength) {
        // The length was tested before this piece is added, so a line of 599 characters can still
        // pass 600.
        last.text += " " + line.text;
        last.end = line.end;
        continue;
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace morvane
