/*
 * Cleans recogniser output of noise tags, subtitle credits and stock phrases that were not
 * dictated, and separately removes repeated sentences. Both jobs split the text into sentences
 * with the same pattern and join the kept ones with single spaces. The sentences are views, so the
 * string they came from must stay unchanged until the join. When the sentence or phrase matcher
 * gives up, text is kept instead of being dropped.
 */
#include "text/transcript.h"

#include <vector>

#include "text/chars.h"
#include "text/patterns.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// Names left open in the hallucination phrases: a subtitle author's nickname and a volunteer
// subtitling community that recognisers reproduce from their training subtitles.
constexpr std::string_view kSubtitleAuthor = "titrmaster";
constexpr std::string_view kSubtitleCommunity = "subvolunteers";
// The dot is escaped because this string is pasted into the phrase pattern.
constexpr std::string_view kSubtitleDomain = R"(subvolunteers\.org)";

// Any text in square brackets counts as a tag, but round brackets are removed only when they
// contain one of the listed words, since dictated text may use them.
Regex build_noise_tag_regex() {
  return must_compile_text_regex(
      R"(\[[^\]]*\]|\([^)]*(музык|смех|аплодисмент|music|laugh|applause)[^)]*\)|[♪♫]+)");
}

// The credit must follow the end of a sentence and run to the end of the text within 80 further
// characters. One that opens the text is left to the phrase list.
Regex build_credit_tail_regex() {
  return must_compile_text_regex(
      R"((?<=[.!?…])\s*(?:редактор субтитров|корректор|субтитры (?:сделал|создавал|подготовил|делал))[\s\S]{0,80}$)");
}

// A point between two digits ("3.14") is a decimal point, not a sentence end: splitting there
// would turn every dictated decimal number into "3. 14".
Regex build_sentence_regex() {
  // Closing marks and the white space after them stay with their sentence: "Да?! Нет" gives "Да?!
  // " and "Нет". The second alternative takes marks that no sentence precedes.
  return must_compile(R"((?:[^.!?…。！？]|(?<=\d)\.(?=\d))+[.!?…。！？]*\s*|[.!?…。！？]+\s*)");
}

Regex build_hallucination_regex() {
  const std::string author(kSubtitleAuthor), community(kSubtitleCommunity), domain(kSubtitleDomain);
  // The entries are pattern fragments, joined with "|" and anchored at both ends, so a phrase must
  // fill the whole sentence. They are written in lower case to suit the probe in is_hallucination.
  const std::vector<std::string> phrases = {
      "продолжение следует",
      "спасибо за просмотр",
      "спасибо за внимание",
      "благодарю за внимание",
      "подписывайтесь на (наш )?канал",
      "ставьте лайки?( и подписывайтесь( на канал)?)?",
      "до (новых )?встреч(и)?( в следующем (видео|выпуске))?",
      "всем пока",
      "редактор субтитров[^.!?]*",
      "корректор[^.!?]*",
      "субтитры (сделал|создавал|подготовил|делал)[^.!?]*",
      "субтитры[^.!?]*(" + author + "|" + community + ")[^.!?]*",
      author,
      "музыка",
      "аплодисменты",
      "смех",
      "thank you( for watching)?",
      "thanks for watching",
      "please subscribe[^.!?]*",
      "subtitles by[^.!?]*",
      "you",
      "gracias por ver( el v[ií]deo)?",
      "subt[ií]tulos (realizados )?por la comunidad de " + domain,
      "suscr[ií]bete[^.!?]*",
      "vielen dank f[üu]rs zuschauen",
      "untertitel(ung)? (im auftrag )?des zdf[^.!?]*",
      "untertitel von[^.!?]*",
      "merci d'avoir regard[ée]",
      "sous-titres r[ée]alis[ée]s par la communaut[ée] d'" + domain,
      "sous-titrage[^.!?]*",
      "obrigad[oa] por assistir",
      "legendas pela comunidade " + domain,
      "inscreva-se[^.!?]*",
      "ご視聴ありがとうございました",
      "チャンネル登録[^。]*",
      "字幕由" + domain + "社区提供",
      "请不吝点赞[^。]*",
      "谢谢观看",
      "感谢观看",
  };
  std::string pattern = "^(?:";
  for (size_t i = 0; i < phrases.size(); ++i) {
    if (i > 0) pattern += '|';
    pattern += phrases[i];
  }
  pattern += ")$";
  return must_compile_text_regex(pattern);
}

Regex build_space_run_regex() {
  return must_compile(R"(\s{2,})");
}

const FixedRegex noise_tag_regex(build_noise_tag_regex);
const FixedRegex credit_tail_regex(build_credit_tail_regex);
const FixedRegex sentence_regex(build_sentence_regex);
const FixedRegex hallucination_regex(build_hallucination_regex);
const FixedRegex space_run_regex(build_space_run_regex);

// The sentences of a text, in order; the whole text as one sentence if the engine gives up.
std::vector<std::string_view> split_sentences(std::string_view text) {
  std::vector<std::string_view> sentences;
  auto matches = sentence_regex->find_all_spans(text);
  if (!matches) {
    // Empty text gives no sentences on this path either.
    if (!text.empty()) sentences.push_back(text);
    return sentences;
  }
  for (const RegexMatch::Span& m : *matches) {
    if (m.end > m.begin) sentences.push_back(text.substr(m.begin, m.end - m.begin));
  }
  return sentences;
}

std::string join_trimmed(const std::vector<std::string_view>& sentences, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += trim_white(sentences[i]);
  }
  return out;
}

bool has_alphanumeric(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (is_alphanumeric(next_char(text, pos))) return true;
  }
  return false;
}

bool is_hallucination(std::string_view sentence, bool& gave_up) {
  std::string probe = to_lower(trim_edge_punct(trim_white(sentence)));
  // A piece made only of marks counts as noise, so the loop in clean_transcript can go on to the
  // sentence before it. `gave_up` is not written here; the caller sets it to false first.
  if (probe.empty()) return true;
  auto found = hallucination_regex->find_all(probe);  // distinguishes "no match" from giving up
  gave_up = !found;
  return found && !found->empty();
}

std::string comparison_form(std::string_view sentence) {
  return to_lower(trim_non_alnum(trim_white(sentence)));
}

// The nineteen edge-punctuation characters; other white space (tab, line feed) is not among them.
constexpr std::u32string_view kEdgePunct = U".!?…,;:-–—«»\"'()[] ";

bool is_edge_punct(char32_t c) {
  return kEdgePunct.find(c) != std::u32string_view::npos;
}

}  // namespace

std::string clean_transcript(std::string_view raw) {
  // A tag becomes a space, not nothing, so that the words on either side of it do not run
  // together.
  std::string text = regex_replace_all(raw, noise_tag_regex.get(), " ");
  if (auto credit = credit_tail_regex->find(text)) text.resize(credit->begin());

  std::vector<std::string_view> sentences = split_sentences(text);
  size_t kept = sentences.size();
  // Only the end of the text is stripped, and the first genuine sentence stops the loop: "Привет.
  // Спасибо за просмотр. Всем пока!" becomes "Привет.", while the same phrase before a genuine
  // sentence stays.
  while (kept > 0) {
    bool gave_up = false;
    if (!is_hallucination(sentences[kept - 1], gave_up) || gave_up) break;
    --kept;
  }

  std::string joined = join_trimmed(sentences, kept);
  std::string spaced = regex_replace_all(joined, space_run_regex.get(), " ");
  std::string result(trim_white(spaced));
  // Leftover marks without a letter or digit count as no dictation, and the result is empty.
  if (!has_alphanumeric(result)) return {};
  return result;
}

TranscriptPatterns transcript_patterns() {
  // Listed in the order in which clean_transcript applies them.
  return {noise_tag_regex.get(), credit_tail_regex.get(), sentence_regex.get(),
          hallucination_regex.get(), space_run_regex.get()};
}

std::string drop_repeated_sentences(std::string_view text) {
  std::vector<std::string_view> sentences = split_sentences(text);
  if (sentences.empty()) return std::string(text);
  std::vector<std::string_view> retained;
  std::string last_form;
  for (std::string_view sentence : sentences) {
    std::string form = comparison_form(sentence);
    // Only neighbouring repeats of three or more words are dropped, ignoring case and outer marks:
    // "Да. Да. Я приду завтра. Я приду завтра!" becomes "Да. Да. Я приду завтра." The first
    // occurrence keeps its own punctuation.
    if (!retained.empty() && form == last_form && count_words(sentence) >= 3) continue;
    retained.push_back(sentence);
    last_form = std::move(form);
  }
  return join_trimmed(retained, retained.size());
}

std::string_view trim_edge_punct(std::string_view text) {
  return trim_chars_if(text, is_edge_punct);
}

std::string_view trim_non_alnum(std::string_view text) {
  return trim_chars_if(text, [](char32_t c) { return !is_alphanumeric(c); });
}

}  // namespace morvane
