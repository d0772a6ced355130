// Spoken instructions at the very start of a dictation: a translation request ("переведи на
// английский: …"), a tone request ("сделай вежливо: …") or an e-mail request ("письмом: …").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// Exactly one of `tone`, `language` and `mode` is set.
struct SpokenInstruction {
  std::string rest;                     // the dictation after the instruction, capitalised
  std::optional<std::string> tone;      // the English rewrite instruction
  std::optional<std::string> language;  // the English language name
  std::optional<std::string> mode;      // "email"
};

std::optional<SpokenInstruction> parse_spoken_instruction(std::string_view text);

// What follows byte `pos` of `lower` (the lower-cased `trimmed`), trimmed of reply punctuation,
// first character capitalised. Taken from `trimmed` when lower-casing kept the byte length.
std::string text_after_match(std::string_view lower, std::string_view trimmed, size_t pos);

}  // namespace morvane
