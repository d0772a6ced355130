// Summaries of texts of any length in two stages: parts cut at sentence ends are reduced to
// notes one request at a time, then the notes (or a short text itself) become one summary with
// three fixed headings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/rewrite.h"
#include "store/settings.h"
#include "util/result.h"

namespace morvane {

// Parts of at most `limit` characters, cut after ".", "!", "?" or a line feed; a single piece
// longer than the limit is a part of its own. Joined, the parts give back the text.
std::vector<std::string> split_text_into_parts(std::string_view text, size_t limit);

// The summary, or the first error met. `cloud` tells whether the cloud serves summaries (larger
// parts). `on_progress` receives texts in the interface language.
Result<std::string> summarize_text(const AiComplete& complete, std::string_view text,
                                   const Settings& settings, bool cloud,
                                   const std::function<void(std::string)>& on_progress);

}  // namespace morvane
