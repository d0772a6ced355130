/*
 * Turns subtitle text into timed segments by cutting it at blank lines and reading each block on
 * its own. A block passes through line splitting, the search for its "-->" line, time parsing and
 * text cleaning; failing at one of these drops that block and the rest of the file is still read.
 * The pieces are views into the caller's text until the cleaned cue text is copied out.
 */
#include "media/subtitle_file.h"

#include <charconv>
#include <cmath>
#include <string>

#include "media/subtitles.h"
#include "text/chars.h"
#include "util/regex.h"

namespace morvane {

namespace {

// Keeps empty pieces and returns at least one: "a::b" split at ":" gives "a", "", "b". The
// separator must not be empty, or the search would never advance. The views are valid only while
// `text` lives.
std::vector<std::string_view> split_on(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  while (true) {
    size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(from));
      return parts;
    }
    parts.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
}

std::optional<double> parse_number(std::string part) {
  // SRT writes the decimal part with a comma, but from_chars reads only a dot.
  for (char& c : part) {
    if (c == ',') c = '.';
  }
  std::string_view digits = part;
  // from_chars rejects a leading plus, so one is removed here; a second one makes the part
  // unreadable.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole part must be consumed, so "12abc" is refused rather than read as 12.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;  // "inf", "nan": not a time
  return value;
}

// Tags and entities out, white space collapsed.
std::string clean_cue_text(std::string_view text) {
  // Tags go before entities are decoded, so an escaped "&lt;b&gt;" stays in the text as "<b>"
  // instead of being removed as a tag.
  const Result<Regex> tags = Regex::compile(R"(<[^>]+>|\[[^\]]*\])");
  std::string out = tags ? tags->replace_all_literal(text, "") : std::string(text);
  out = replace_text(std::move(out), "&amp;", "&");
  out = replace_text(std::move(out), "&nbsp;", " ");
  out = replace_text(std::move(out), "&lt;", "<");
  out = replace_text(std::move(out), "&gt;", ">");
  std::string joined;
  for (const std::string& word : split_white(out)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

std::vector<std::string_view> block_lines(std::string_view block) {
  std::vector<std::string_view> lines = split_on(block, "\n");
  // A block ending with a line break yields one empty last piece, which is not a line.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (std::string_view& line : lines) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return lines;
}

// The block's segment, or nothing for a block without a readable timing line or text.
std::optional<TranscriptSegment> read_block(std::string_view block) {
  std::vector<std::string_view> lines = block_lines(block);
  // Lines before the timing line, such as a cue number, are skipped. A block without one, such as
  // the WEBVTT header, gives no segment.
  size_t timing = 0;
  while (timing < lines.size() && lines[timing].find("-->") == std::string_view::npos) ++timing;
  if (timing == lines.size()) return std::nullopt;
  std::vector<std::string_view> sides = split_on(lines[timing], "-->");
  // Cue settings such as "align:start" may follow the end time, so only the first token is parsed.
  std::vector<std::string> end_tokens = split_white(sides[1]);
  if (end_tokens.empty()) return std::nullopt;
  std::optional<double> start = parse_cue_time(sides[0]);
  std::optional<double> end = parse_cue_time(end_tokens.front());
  if (!start || !end) return std::nullopt;
  std::string text;
  for (size_t i = timing + 1; i < lines.size(); ++i) {
    if (i > timing + 1) text += ' ';
    text += lines[i];
  }
  text = clean_cue_text(text);
  if (text.empty()) return std::nullopt;
  return TranscriptSegment{std::move(text), *start, *end};
}

}  // namespace

std::optional<double> parse_cue_time(std::string_view text) {
  std::vector<std::string_view> parts = split_on(trim_white(text), ":");
  if (parts.size() < 2) return std::nullopt;
  double value = 0;
  // Each further part shifts the sum by 60: "01:02:03.5" goes 1, 62, 3723.5, and "02:03.5" gives
  // 123.5.
  for (std::string_view part : parts) {
    std::optional<double> n = parse_number(std::string(part));
    if (!n) return std::nullopt;
    value = value * 60 + *n;
  }
  if (!std::isfinite(value)) return std::nullopt;  // parts too large for a time
  return value;
}

std::vector<TranscriptSegment> parse_subtitle_file(std::string_view text) {
  // With CRLF unified, a blank line is "\n\n" in either style. The blocks are views into
  // `unified`, so it must outlive the loop.
  std::string unified = replace_text(std::string(text), "\r\n", "\n");
  std::vector<TranscriptSegment> segments;
  for (std::string_view block : split_on(unified, "\n\n")) {
    std::optional<TranscriptSegment> segment = read_block(block);
    if (!segment) continue;
    // Compares with the last kept cue only; the first one's times stay and are not extended by the
    // repeat.
    if (!segments.empty() && segments.back().text == segment->text) continue;
    segments.push_back(std::move(*segment));
  }
  return segments;
}

}  // namespace morvane
