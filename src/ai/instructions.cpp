/*
 * Recognises an instruction at the start of a dictation and splits it from the text it applies to.
 * The text is trimmed and lower-cased once; start-anchored patterns then try that copy in turn,
 * for translation, tone and e-mail, and the first that yields a complete instruction wins. A
 * translation phrase with an unknown language or a tone phrase with too little text falls through
 * to the next pattern. Text that none accepts gives std::nullopt.
 */
#include "ai/instructions.h"

#include <algorithm>
#include <cstdlib>

#include "ai/rewrite.h"
#include "text/chars.h"
#include "util/log.h"
#include "util/regex.h"
#include "util/unicode.h"

namespace morvane {
namespace {

struct TranslateLanguage {
  std::string_view name;
  std::initializer_list<std::string_view> words;
};

const TranslateLanguage kLanguages[] = {
    {"English", {"английский", "английском", "english"}},
    {"German", {"немецкий", "немецком", "german"}},
    {"Spanish", {"испанский", "испанском", "spanish"}},
    {"French", {"французский", "французском", "french"}},
    {"Italian", {"итальянский", "итальянском", "italian"}},
    {"Portuguese", {"португальский", "portuguese"}},
    {"Turkish", {"турецкий", "turkish"}},
    {"Ukrainian", {"украинский", "ukrainian"}},
    {"Chinese", {"китайский", "chinese"}},
    {"Japanese", {"японский", "japanese"}},
    {"Korean", {"корейский", "korean"}},
    {"Russian", {"русский", "russian"}},
    {"Thai", {"тайский", "thai"}},
};

// The keys are stems compared with the start of the spoken word, so "вежлив" covers "вежливо" and
// "вежливее". The first fitting stem decides, so a longer stem has to stand before a shorter one
// it begins with.
constexpr std::pair<std::string_view, std::string_view> kTones[] = {
    {"вежлив", "Rewrite politely and respectfully."},
    {"официальн", "Rewrite in a formal business tone."},
    {"короче", "Make it shorter and more concise."},
    {"кратко", "Make it shorter and more concise."},
    {"проще", "Rewrite in simpler words."},
    {"дружелюбн", "Rewrite in a warm, friendly tone."},
    {"грамотн", "Fix grammar and punctuation only."},
    {"красив", "Rewrite more elegantly and expressively."},
    {"polite", "Rewrite politely and respectfully."},
    {"formal", "Rewrite in a formal business tone."},
    {"shorter", "Make it shorter and more concise."},
    {"simpler", "Rewrite in simpler words."},
    {"friendl", "Rewrite in a warm, friendly tone."},
};

// Compared as whole lower-case words, so each inflected form needs its own entry.
constexpr std::string_view kStopWords[] = {"к",    "it",  "me",  "for", "на",   "по",    "this",
                                           "that", "для", "это", "неё", "нее",  "них",   "мне",
                                           "нам",  "тут", "вот", "так", "него", "этого", "здесь"};

// The fixed patterns; one that does not compile is a programming error.
Regex pattern(std::string_view text) {
  Result<Regex> r = Regex::compile(text);
  if (!r) {
    log_line("instruction pattern does not compile: " + r.error());
    std::abort();
  }
  return std::move(*r);
}

// Has to be run on lower-cased text, as it lists lower-case words. It ends with the language word,
// which last_word() relies on.
const Regex& translate_command() {
  static const Regex r = pattern(
      R"(^(переведи|перевести|переведи-ка|translate)( это| it)?( на| to| into)?\s+([\p{L}]+))");
  return r;
}
const Regex& rewrite_command() {
  static const Regex r =
      pattern(R"(^(сделай|сделать|перепиши|напиши|make it|make|rewrite)( это| it)?\s+([\p{L}]+))");
  return r;
}
const Regex& email_request() {
  static const Regex r = pattern(R"(^(письмом|как письмо|в виде письма|as an email)(?![\p{L}]))");
  return r;
}

// The first `n` characters of a text.
std::string_view head_chars(std::string_view text, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) next_char(text, pos);
  return text.substr(0, pos);
}

// Without a space rfind() gives npos, and npos + 1 wraps to 0, so the whole match is returned.
std::string_view last_word(std::string_view match) {
  return match.substr(match.rfind(' ') + 1);
}

// Comparing five characters absorbs endings: "английскому" starts with "англи", the head of
// "английский", and gives "English". The second test accepts a word cut short, such as "germ" for
// "german".
std::optional<std::string_view> language_of(std::string_view word) {
  std::string_view head = head_chars(word, 5);
  for (const TranslateLanguage& language : kLanguages) {
    for (std::string_view spoken : language.words) {
      if (word.starts_with(head_chars(spoken, 5)) || spoken.starts_with(head)) {
        return language.name;
      }
    }
  }
  return std::nullopt;
}

// At least four words, at least three of them not stop words.
bool has_real_text(std::string_view rest) {
  std::string lower = to_lower(rest);
  size_t words = 0, content = 0;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    ++words;
    if (std::find(std::begin(kStopWords), std::end(kStopWords), word) == std::end(kStopWords)) {
      ++content;
    }
    word.clear();
  };
  for (size_t pos = 0; pos < lower.size();) {
    size_t start = pos;
    char32_t c = next_char(lower, pos);
    if (is_alphanumeric(c)) {
      word.append(lower, start, pos - start);
    } else {
      flush();
    }
  }
  // The loop closes a word when a separator follows, so a word at the very end is counted here.
  flush();
  // "это письмо для нас" has four words but two stop words, leaving two of content, and is
  // refused.
  return words >= 4 && content >= 3;
}

}  // namespace

std::string text_after_match(std::string_view lower, std::string_view trimmed, size_t pos) {
  std::string_view source = trimmed.size() == lower.size() ? trimmed : lower;
  // The clamp keeps substr() from throwing when `pos` lies past the end.
  std::string_view rest = trim_reply_punctuation(source.substr(std::min(pos, source.size())));
  if (rest.empty()) return {};
  size_t first = 0;
  next_char(rest, first);
  return to_upper(rest.substr(0, first)) + std::string(rest.substr(first));
}

std::optional<SpokenInstruction> parse_spoken_instruction(std::string_view text) {
  std::string_view trimmed = trim_white(text);
  std::string lower = to_lower(trimmed);
  if (auto m = translate_command().find(lower)) {
    if (auto name = language_of(last_word(m->group(lower, 0)))) {
      return SpokenInstruction{text_after_match(lower, trimmed, m->end()), std::nullopt,
                               std::string(*name), std::nullopt};
    }
  }
  if (auto m = rewrite_command().find(lower)) {
    std::string_view word = last_word(m->group(lower, 0));
    for (const auto& [stem, instruction] : kTones) {
      if (!word.starts_with(stem)) continue;
      std::string rest = text_after_match(lower, trimmed, m->end());
      // Guards against taking an ordinary sentence for an instruction: "сделай короче" alone
      // leaves no text and is not one. Translation and e-mail requests have no such minimum, so
      // their `rest` can be empty.
      if (has_real_text(rest)) {
        return SpokenInstruction{std::move(rest), std::string(instruction), std::nullopt,
                                 std::nullopt};
      }
      // One stem is tried per word; after a refusal the e-mail pattern still gets its turn.
      break;
    }
  }
  if (auto m = email_request().find(lower)) {
    return SpokenInstruction{text_after_match(lower, trimmed, m->end()), std::nullopt, std::nullopt,
                             "email"};
  }
  return std::nullopt;
}

}  // namespace morvane
