/*
 * Checks that a spoken phrase picks a stored snippet by the sound of its trigger, not its exact
 * spelling. Each phrase goes through match_snippet_command with a list of snippets, and the tests
 * compare the returned text, or nullopt where nothing may match. The cases fix how far a phrase
 * may stray for a given key length and which snippet is taken when two fit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "text/snippets.h"

namespace morvane {
namespace {

// Reduces a match to its text, so one EXPECT_EQ covers hit and miss alike: a miss stays nullopt
// and can't be confused with a snippet whose text is empty.
std::optional<std::string> matched_text(std::string_view utterance,
                                        const std::vector<Snippet>& snippets) {
  auto snippet = match_snippet_command(utterance, snippets);
  if (!snippet) return std::nullopt;
  return snippet->text;
}

TEST(MatchSnippetCommand, MatchesByTheSoundOfTheTrigger) {
  const std::vector<Snippet> snippets = {
      {"моя подпись", "С уважением, Анна"},
      {"адрес", "ул. Ленина, 1"},
      {"да", "короткий"},
  };
  struct Case {
    const char* utterance;
    std::optional<std::string> expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Вставь моя подпись.", "С уважением, Анна"},
           {"моя подпись", "С уважением, Анна"},
           {"paste моя подпись", "С уважением, Анна"},
           {"Моя падпись!", "С уважением, Анна"},  // the same key
           {"моя подписи", "С уважением, Анна"},   // one edit away from a long key
           {"моя подписка", std::nullopt},         // two edits
           {"напиши адрес", "ул. Ленина, 1"},
           {"адреса", std::nullopt},  // a key of 5 characters needs an exact match
           {"вставь", std::nullopt},
           {"да", std::nullopt},  // keys of 2 characters or fewer never match
           {"вставь да", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(matched_text(c.utterance, snippets), c.expected) << c.utterance;
  }
}

TEST(MatchSnippetCommand, TheFirstMatchingSnippetWins) {
  // Both triggers fold to one key, as о and а sound alike there, so only the order in the list
  // decides.
  const std::vector<Snippet> snippets = {
      {"почта", "первый"},
      {"почто", "второй"},
  };
  EXPECT_EQ(matched_text("почта", snippets), "первый");
  EXPECT_EQ(matched_text("почта", {}), std::nullopt);
}

}  // namespace
}  // namespace morvane
