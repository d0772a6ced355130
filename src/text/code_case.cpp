/*
 * Turns spoken casing phrases into identifiers. Each style has a regex made of its spoken names
 * plus a group of Latin words; apply_code_casing runs the styles in table order over the whole
 * text, splits each group into lower-case words and joins them in that style. A final period may
 * be dropped at the end, once all phrases are replaced.
 */
#include "text/code_case.h"

#include <algorithm>

#include "text/chars.h"
#include "text/patterns.h"
#include "util/unicode.h"

namespace morvane {

namespace {

struct SpokenCase {
  CodeCase style;
  std::string_view name;
  std::string_view spoken;
};

// All groups in these patterns are non-capturing, because the word group appended later must
// remain group 1.
constexpr SpokenCase kSpokenCases[] = {
    {CodeCase::Camel, "camel", "(?:кэмел|кемел|камел|кэмэл|camel)[ -]?(?:кейс|кэйс|case)"},
    {CodeCase::Pascal, "pascal", "(?:паскаль|паскал|pascal)[ -]?(?:кейс|кэйс|case)"},
    {CodeCase::Snake, "snake", "(?:снейк|снэйк|снек|snake)[ -]?(?:кейс|кэйс|case)"},
    {CodeCase::Kebab, "kebab", "(?:кебаб|кэбаб|kebab)[ -]?(?:кейс|кэйс|case)"},
    {CodeCase::Constant, "constant", "(?:констант(?:а|у|ой|ы)|constant(?:[ -]?case)?|капсом)"},
};

std::vector<CasingRegex> build_casing_regexes() {
  std::vector<CasingRegex> list;
  for (const SpokenCase& c : kSpokenCases) {
    std::string pattern(c.spoken);
    // The group is greedy: it takes in up to six Latin words or numbers, including ones that were
    // meant as ordinary text after the name.
    pattern += R"([\s,:]+((?:[A-Za-z0-9]+[\s,]*){1,6}))";
    list.push_back({c.style, c.name, must_compile_text_regex(pattern)});
  }
  return list;
}

std::string capitalise(std::string word) {
  if (!word.empty()) {
    size_t first_end = 0;
    next_char(word, first_end);
    word = to_upper(std::string_view(word).substr(0, first_end)) + word.substr(first_end);
  }
  return word;
}

std::string join(const std::vector<std::string>& words, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += separator;
    out += words[i];
  }
  return out;
}

std::string make_identifier(CodeCase style, const std::vector<std::string>& words) {
  // For get, user, name the results are getUserName, GetUserName, get_user_name, get-user-name and
  // GET_USER_NAME.
  switch (style) {
    case CodeCase::Camel:
    case CodeCase::Pascal: {
      std::string out;
      for (size_t i = 0; i < words.size(); ++i) {
        out += (i == 0 && style == CodeCase::Camel) ? words[i] : capitalise(words[i]);
      }
      return out;
    }
    case CodeCase::Snake:
      return join(words, "_");
    case CodeCase::Kebab:
      return join(words, "-");
    case CodeCase::Constant:
      return to_upper(join(words, "_"));
  }
  return join(words, "");
}

// The words of the group, split at spaces and commas only, in lower case.
std::vector<std::string> casing_words(std::string_view group) {
  std::vector<std::string> words;
  size_t begin = 0;
  for (size_t i = 0; i <= group.size(); ++i) {
    // The extra pass at i == size closes the last word; neighbouring separators such as ", "
    // produce no empty word.
    if (i == group.size() || group[i] == ' ' || group[i] == ',') {
      if (i > begin) words.push_back(to_lower(group.substr(begin, i - begin)));
      begin = i + 1;
    }
  }
  return words;
}

// One sentence of at most 12 words keeps no final period: an identifier dictated alone should
// not end with one.
std::string drop_lone_final_period(std::string text) {
  std::string_view t = trim_white(text);
  // The single period must be the last character, so "v1.2." keeps both of its periods. When it is
  // dropped, white space around the text goes too.
  if (!t.empty() && t.ends_with('.') && std::count(t.begin(), t.end(), '.') == 1 &&
      count_words(t) <= 12) {
    return std::string(t.substr(0, t.size() - 1));
  }
  return text;
}

}  // namespace

const std::vector<CasingRegex>& casing_regexes() {
  // Compiled on the first call and shared afterwards; C++ makes this initialisation happen once
  // even with several threads.
  static const std::vector<CasingRegex> list = build_casing_regexes();
  return list;
}

std::string apply_code_casing(std::string_view text) {
  std::string out(text);
  for (const CasingRegex& casing : casing_regexes()) {
    // Each identifier is shorter than the phrase it replaces, so the search ends.
    while (auto match = casing.regex.find(out)) {
      std::string_view group = match->group(out, 1);
      std::string identifier = make_identifier(casing.style, casing_words(group));
      // The match swallowed the separators behind the last word. Putting the last one back keeps
      // the identifier apart from the text that follows.
      if (group.ends_with(' ') || group.ends_with(',')) identifier += group.back();
      // The group is a view into out, so everything needed from it must be taken before this
      // replacement.
      out.replace(match->begin(), match->end() - match->begin(), identifier);
    }
  }
  return drop_lone_final_period(std::move(out));
}

}  // namespace morvane
