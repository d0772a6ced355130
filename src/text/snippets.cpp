/*
 * Compares the sound key of an utterance, freed of a leading insert word, with the key of each
 * trigger in list order, and returns a copy of the first snippet that fits.
 */
#include "text/snippets.h"

#include "text/edit_commands.h"
#include "text/patterns.h"
#include "text/sound_alike.h"
#include "util/unicode.h"

namespace morvane {

namespace {

Regex build_insert_prefix_regex() {
  return must_compile_text_regex(R"(^(вставь|вставить|напиши|insert|paste)\s+)");
}

const FixedRegex insert_prefix_regex(build_insert_prefix_regex);

bool key_matches(std::string_view trigger_key, std::string_view key) {
  if (trigger_key == key) return true;
  return count_scalars(trigger_key) > 5 && edit_distance(trigger_key, key) < 2;
}

}  // namespace

std::optional<Snippet> match_snippet_command(std::string_view utterance,
                                             const std::vector<Snippet>& snippets) {
  const std::string lowered = to_lower(trim_space_and_punct(utterance));
  // The pattern needs white space after the insert word, so a word that merely begins with "paste"
  // is left whole.
  const std::string spoken = regex_replace_all(lowered, insert_prefix_regex.get(), "");
  const std::string key = phonetic_key(spoken);
  // This also stops an utterance without letters or digits, whose key is empty.
  if (count_scalars(key) <= 2) return std::nullopt;
  for (const Snippet& snippet : snippets) {
    const std::string trigger_key = phonetic_key(snippet.trigger);
    if (count_scalars(trigger_key) <= 2) continue;
    if (key_matches(trigger_key, key)) return snippet;
  }
  return std::nullopt;
}

}  // namespace morvane
