/*
 * Turns a rewriting or translation wish into one AiRequest and hands it to the given completion,
 * whose text or error goes back unchanged. Translation strips spoken fillers first and sizes its
 * budget from the cleaned text, while rewriting sends the text as it is. The reply trimming is a
 * separate helper that neither request calls.
 */
#include "ai/rewrite.h"

#include <algorithm>
#include <array>

#include "text/punctuation.h"
#include "util/regex.h"
#include "util/unicode.h"

namespace morvane {
namespace {

// The floor leaves room for short texts: 100 characters at factor 2 give 256, while 1000 give
// 2000.
uint64_t budget(size_t chars, uint64_t factor) {
  return std::max<uint64_t>(chars * factor, 256);
}

// A pattern compiled once; nullptr when it does not compile, and the step is then skipped.
const Regex* filler_pattern(int which) {
  // Built on the first call and kept until exit, so the returned pointers stay valid. `which` is
  // not range-checked and must be 0 or 1.
  static const std::array<std::optional<Regex>, 2> patterns = [] {
    auto compile = [](std::string_view p) -> std::optional<Regex> {
      Result<Regex> r = Regex::compile(p);
      if (!r) return std::nullopt;
      return std::move(*r);
    };
    return std::array<std::optional<Regex>, 2>{
        compile(R"((?i)(?<![\p{L}])(короче|типа|как бы|в общем|это самое)(?![\p{L}])[,]?\s*)"),
        compile(R"((?i)(^|[.!?]\s+|,\s*)ну[,]?\s+)")};
  }();
  const auto& p = patterns[static_cast<size_t>(which)];
  return p ? &*p : nullptr;
}

}  // namespace

std::string translator_prompt(std::string_view language) {
  std::string prompt = "You are a professional translator. Translate the user's message into ";
  prompt += language;
  prompt +=
      ". Translate the meaning, not word by word: make it sound natural, the way a native "
      "speaker would write it in a chat or email, keeping the same tone (casual stays casual, "
      "formal stays formal). Drop spoken filler words (like \"короче\", \"ну\", \"типа\", \"как "
      "бы\"). Replace slang and idioms with natural equivalents instead of literal translations "
      "(e.g. Russian \"бомба получилась\" → \"it turned out amazing\"). Keep names, brands and "
      "line breaks. Output only the translation, nothing else.\n"
      "\n"
      "Example:\n"
      "Input: Короче, я тут подумал, давай перенесём встречу, а то я вообще не успеваю.\n"
      "Output: I was thinking — let's reschedule the meeting, I'm really short on time.";
  return prompt;
}

std::string remove_translation_fillers(std::string_view text) {
  std::string out(text);
  // The words go first so that a "ну" behind one of them reaches the start: "короче ну ладно"
  // becomes "ну ладно", then "ладно".
  if (const Regex* words = filler_pattern(0)) out = words->replace_all(out, "");
  // "$1" puts back the boundary that the pattern consumed: "да, ну пойдём" keeps its comma and
  // becomes "да, пойдём".
  if (const Regex* nu = filler_pattern(1)) out = nu->replace_all(out, "$1");
  return normalize_punctuation(out);
}

Result<std::string> rewrite_text(const AiComplete& complete, std::string_view text,
                                 std::string_view instruction, const Settings& settings,
                                 AiTask task) {
  std::string user = "Instruction: ";
  user.append(instruction).append("\n\nText:\n").append(text);
  return complete(
      AiRequest{kRewritePrompt, user, budget(count_scalars(text), 2), 0.3, settings, task});
}

Result<std::string> translate_text(const AiComplete& complete, const Settings& settings,
                                   std::string_view text, std::string_view language) {
  std::string cleaned = remove_translation_fillers(text);
  std::string system = translator_prompt(language);
  return complete(AiRequest{system, cleaned, budget(count_scalars(cleaned), 1), 0.2, settings,
                            AiTask::Translation});
}

std::string_view trim_reply_punctuation(std::string_view text) {
  static constexpr std::string_view kMarks[] = {" ", ",", ":", ";", ".", "—", "-"};
  // Removing one mark can expose another that was already tried, so passes repeat until one
  // changes nothing: "Да. -" loses "-" in the first pass, then the space and the "." in the
  // second.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::string_view m : kMarks) {
      while (text.starts_with(m)) text.remove_prefix(m.size()), changed = true;
      while (text.ends_with(m)) text.remove_suffix(m.size()), changed = true;
    }
  }
  // Still a view into the caller's buffer, which must outlive it; a text made of marks alone gives
  // an empty view.
  return text;
}

}  // namespace morvane
