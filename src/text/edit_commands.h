// Editing voice commands: right after a paste the user can delete the last sentence, the last
// word or everything, or replace one text with another, in Russian or English.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/spell_checker.h"

namespace morvane {

struct EditCommand {
  enum class Kind { DeleteLastSentence, DeleteLastWord, DeleteAll, Replace };
  Kind kind = Kind::DeleteAll;
  std::string from;  // Replace only, in its spoken case
  std::string to;    // Replace only, in its spoken case

  bool operator==(const EditCommand&) const = default;
};

// The command an utterance asks for, or nothing when it is ordinary dictation.
std::optional<EditCommand> parse_edit_command(std::string_view utterance);

// The previously pasted text after the command; nothing when Replace found nothing to replace.
// Replace takes the last occurrence of `from` (compared in lower case), or else every span that
// sounds like it; `spell` serves the sound-alike search.
std::optional<std::string> edit_previous_text(const EditCommand& command, std::string_view previous,
                                              SpellChecker& spell);

// Each removes the listed characters from both ends and nothing else.
std::string_view trim_space_and_punct(std::string_view text);      // " " "." "!" "?" ","
std::string_view trim_space_and_end_punct(std::string_view text);  // " " "." "!" "?"
std::string_view trim_sentence_end(std::string_view text);         // "." "!" "?" "…"

}  // namespace morvane
