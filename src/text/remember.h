// The spoken remember and forget commands: "запомни X — Y" adds (or changes) the dictionary rule
// that X is written as Y; "забудь последнее правило" removes the rule remembered last.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/spell_checker.h"
#include "store/data_store.h"

namespace morvane {

struct RememberCommand {
  enum class Kind { forget, remember };
  Kind kind = Kind::forget;
  std::string phrase;       // remember: the words as recognised, trimmed
  std::string replacement;  // remember: how they are to be written, trimmed
};

// The command in a recognised text, or nullopt for an ordinary dictation. Pure.
std::optional<RememberCommand> parse_remember_command(std::string_view text);

// Carries the command out on the dictionary and `remember_last`, writes dictionary.json and
// settings.json when something changed, and returns the translated reply. The caller holds the
// main lock; the common-word test asks `spell` while it is held.
std::string apply_remember_command(const RememberCommand& command, DataStore& store,
                                   SpellChecker& spell);

// Removes guillemets, quotation marks, apostrophes, spaces and , . : ; ! ? from both ends.
std::string trim_quotes_and_punct(std::string_view text);
bool contains_comma(std::string_view text);
// "«X» — обычное слово, …", translated.
std::string reply_common_word(std::string_view phrase);

}  // namespace morvane
