// Snippets: when a dictation sounds like one of the user's triggers (optionally after an insert
// word such as "вставь" or "paste"), the snippet's text is delivered instead.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace morvane {

// The first snippet, in list order, whose trigger sounds like the utterance. Keys of 2
// characters or fewer never match; a trigger whose key is longer than 5 characters also matches
// a key one edit away.
std::optional<Snippet> match_snippet_command(std::string_view utterance,
                                             const std::vector<Snippet>& snippets);

}  // namespace morvane
