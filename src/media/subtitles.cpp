/*
 * Builds readable text from timed segments in two ways. For paragraphs, segments are glued
 * together until a sentence end meets a pause or a length limit. For SRT, each segment becomes one
 * cue or has its words given estimated times and regrouped into cues; only when the cues of all
 * segments are collected are their ends settled and the numbered text written. Lengths are counted
 * in Unicode scalars rather than bytes, so Cyrillic and Latin text wrap alike.
 */
#include "media/subtitles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "text/chars.h"
#include "util/unicode.h"

namespace morvane {

namespace {

constexpr double kParagraphGap = 1.5;
constexpr size_t kParagraphLimit = 700;
// Shortest span, in seconds, over which a segment's words are spread, even when its own times are
// equal or reversed.
constexpr double kMinSpread = 0.1;
constexpr double kSingleCueSeconds = 7.0;
constexpr size_t kSingleCueChars = 85;
constexpr size_t kLineWidth = 42;
constexpr size_t kFirstLineTolerance = 6;
// Extra characters a punctuated word may use to stay in the cue it closes.
constexpr size_t kPunctuatedExtra = 8;
constexpr double kMinCue = 0.3;

// Decodes the last whole character, since "…" takes several bytes in UTF-8; 0 stands for empty
// text.
char32_t last_char(std::string_view text) {
  if (text.empty()) return 0;
  size_t start = 0;
  return char_before(text, text.size(), start);
}

bool ends_sentence(std::string_view text) {
  char32_t c = last_char(text);
  return c == U'.' || c == U'!' || c == U'?' || c == U'…';
}

bool is_punctuated(std::string_view word) {
  char32_t c = last_char(word);
  return ends_sentence(word) || c == U',' || c == U';' || c == U':';
}

// Joins the half-open range [from, to) with single spaces.
std::string join(const std::vector<std::string>& pieces, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += pieces[i];
  }
  return out;
}

// The words of one segment with times spread over its span in proportion to their length.
std::vector<TimedText> spread_word_times(const std::vector<std::string>& words, double start,
                                         double end) {
  size_t total = 0;
  for (const std::string& w : words) total += count_scalars(w);
  // Avoids dividing by zero when there are no characters to share the time.
  if (total == 0) total = 1;
  double duration = end - start;
  // NaN fails every comparison, so it needs its own test to reach the minimum.
  if (std::isnan(duration) || duration < kMinSpread) duration = kMinSpread;
  std::vector<TimedText> timed;
  double cursor = start;
  for (const std::string& w : words) {
    // A word's share follows its length: "ab" and "abcd" over 0 to 3 s get 0 to 1 and 1 to 3.
    double next =
        cursor + duration * static_cast<double>(count_scalars(w)) / static_cast<double>(total);
    timed.push_back({w, cursor, next});
    cursor = next;
  }
  return timed;
}

// Does nothing when no words wait, so callers may flush unconditionally. The caller keeps its own
// character count and must reset it after a flush.
void flush_cue(std::vector<TimedText>& pending, std::vector<TimedText>& cues) {
  if (pending.empty()) return;
  std::string text;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (i > 0) text += ' ';
    text += pending[i].text;
  }
  cues.push_back({std::move(text), pending.front().start, pending.back().end});
  pending.clear();
}

// Cues end no later than the next one starts and last at least 0.3 s (which may overlap again).
void settle_cue_times(std::vector<TimedText>& cues) {
  for (size_t i = 0; i < cues.size(); ++i) {
    // Trimming comes before the minimum, so the minimum wins: a cue from 1.0 to 2.5 with the next
    // at 1.1 is cut to 1.1, then stretched to 1.3. Starts never move.
    if (i + 1 < cues.size() && cues[i].end > cues[i + 1].start) cues[i].end = cues[i + 1].start;
    if (cues[i].end - cues[i].start < kMinCue) cues[i].end = cues[i].start + kMinCue;
  }
}

std::string format_srt(const std::vector<TimedText>& cues) {
  std::string out;
  for (size_t i = 0; i < cues.size(); ++i) {
    // The blank line that separates SRT cues; the last cue gets none after it.
    if (i > 0) out += '\n';
    out += std::to_string(i + 1) + "\n" + srt_time(cues[i].start) + " --> " +
           srt_time(cues[i].end) + "\n" + cues[i].text + "\n";
  }
  return out;
}

void append_segment_cues(const TranscriptSegment& segment, bool short_captions,
                         std::vector<TimedText>& cues) {
  std::string_view trimmed = trim_white(segment.text);
  if (trimmed.empty()) return;
  std::vector<TimedText> words =
      spread_word_times(split_white(trimmed), segment.start, segment.end);
  // Short captions are not wrapped, so each cue stays on one line.
  if (short_captions) {
    for (TimedText& cue : group_words_into_cues(words, 3, 18)) cues.push_back(std::move(cue));
    return;
  }
  // A segment that is both brief and short keeps its own times, which are more exact than
  // estimated word times. Its limit of 84 characters is two lines of kLineWidth.
  if (segment.end - segment.start <= kSingleCueSeconds &&
      count_scalars(trimmed) < kSingleCueChars) {
    cues.push_back({wrap_cue_text(trimmed, kLineWidth), segment.start, segment.end});
    return;
  }
  for (TimedText& cue : group_words_into_cues(words, 14, 80)) {
    cue.text = wrap_cue_text(cue.text, kLineWidth);
    cues.push_back(std::move(cue));
  }
}

}  // namespace

std::vector<std::string> split_white(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t at = pos;
    char32_t c = next_char(text, pos);
    if (is_whitespace(c)) {
      if (!current.empty()) pieces.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before being reused.
      current.clear();
    } else {
      // Copies all bytes of the character, which may be more than one.
      current.append(text.substr(at, pos - at));
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

std::string segments_to_paragraphs(const std::vector<TranscriptSegment>& segments) {
  std::vector<std::string> paragraphs;
  std::string current;
  bool have_previous = false;
  double previous_end = 0;
  for (const TranscriptSegment& segment : segments) {
    std::string_view text = trim_white(segment.text);
    if (text.empty()) continue;
    // The pause is measured from the last segment that had text; blank segments do not count.
    bool gap = have_previous && segment.start - previous_end >= kParagraphGap;
    if (current.empty()) {
      // A pause or excess length alone never splits a sentence. After "Hello." ending at 4.0, a
      // segment at 5.5 opens a new paragraph; after "Hello" it is appended.
      current = text;
    } else if (ends_sentence(current) && (gap || count_scalars(current) > kParagraphLimit)) {
      paragraphs.push_back(std::move(current));
      current = text;
    } else {
      current += ' ';
      current += text;
    }
    previous_end = segment.end;
    have_previous = true;
  }
  if (!current.empty()) paragraphs.push_back(std::move(current));
  std::string out;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += paragraphs[i];
  }
  // Without any text the result is still a single "\n".
  return out + "\n";
}

std::vector<TimedText> group_words_into_cues(const std::vector<TimedText>& words, size_t max_words,
                                             size_t max_chars) {
  std::vector<TimedText> cues;
  std::vector<TimedText> pending;
  size_t pending_chars = 0;
  for (const TimedText& word : words) {
    std::string_view text = trim_white(word.text);
    if (text.empty()) continue;
    size_t chars = count_scalars(text);
    // The cue's length if this word joined, with one space per waiting word: "one two" plus
    // "three" is 6 + 2 + 5 = 13.
    size_t n = pending_chars + pending.size() + chars;
    bool punctuated = is_punctuated(text);
    // A punctuated word gets room for one more word and 8 more characters, so that it ends its own
    // phrase rather than opening the next cue.
    bool flush = punctuated ? pending.size() > max_words || n > max_chars + kPunctuatedExtra
                            : pending.size() >= max_words || n > max_chars;
    // A word longer than the limit is never split; it starts a cue of its own.
    if (!pending.empty() && flush) {
      flush_cue(pending, cues);
      pending_chars = 0;
    }
    pending.push_back({std::string(text), word.start, word.end});
    pending_chars += chars;
    // Closes early at punctuation once the cue is half full: from 7 words with a limit of 14, from
    // 1 with a limit of 3.
    if (punctuated && pending.size() >= max_words / 2) {
      flush_cue(pending, cues);
      pending_chars = 0;
    }
  }
  // Words after the last flush form the final cue.
  flush_cue(pending, cues);
  return cues;
}

std::string wrap_cue_text(std::string_view text, size_t width) {
  if (count_scalars(text) <= width) return std::string(text);
  std::vector<std::string> pieces;
  size_t from = 0;
  while (true) {
    // Splits at each single space and keeps empty pieces, so joining restores the text exactly.
    size_t space = text.find(' ', from);
    pieces.emplace_back(
        text.substr(from, space == std::string_view::npos ? text.npos : space - from));
    if (space == std::string_view::npos) break;
    from = space + 1;
  }
  std::string best;
  size_t best_diff = std::numeric_limits<size_t>::max();
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::string first = join(pieces, 0, i);
    std::string second = join(pieces, i, pieces.size());
    size_t a = count_scalars(first);
    size_t b = count_scalars(second);
    size_t diff = a > b ? a - b : b - a;
    // Seeks the most even split whose first line fits width + 6; the second line has no limit of
    // its own. On a tie the earlier split wins: "aaaa bbbb cccc" at width 10 breaks after "aaaa",
    // as 4/9 and 9/4 differ equally.
    if (diff < best_diff && a <= width + kFirstLineTolerance) {
      best_diff = diff;
      best = first + "\n" + second;
    }
  }
  // The untouched maximum means no split was acceptable, as with one long word, and the text stays
  // on one line.
  return best_diff == std::numeric_limits<size_t>::max() ? std::string(text) : best;
}

std::string srt_time(double seconds) {
  // Rounding to whole milliseconds first lets carries reach the larger units: 59.9996 becomes
  // 00:01:00,000.
  double rounded = std::round(seconds * 1000.0);
  uint64_t ms = 0;
  // Converting a double outside the range of uint64_t is undefined, so large values are capped
  // first. Negative values and NaN fail both tests and leave 0.
  if (rounded >= 18446744073709551615.0) {
    ms = std::numeric_limits<uint64_t>::max();
  } else if (rounded > 0) {
    ms = static_cast<uint64_t>(rounded);
  }
  char buf[64];
  // For 3723.5 s, ms is 3723500, giving 01:02:03,500. Hours are not wrapped and may take more than
  // two digits.
  std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu,%03llu",
                static_cast<unsigned long long>(ms / 3'600'000),
                static_cast<unsigned long long>(ms / 60'000 % 60),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return buf;
}

std::string build_srt(const std::vector<TranscriptSegment>& segments, bool short_captions) {
  std::vector<TimedText> cues;
  for (const TranscriptSegment& segment : segments) {
    append_segment_cues(segment, short_captions, cues);
  }
  // Runs over the whole list because a cue can also overlap the first cue of the next segment.
  settle_cue_times(cues);
  return format_srt(cues);
}

}  // namespace morvane
