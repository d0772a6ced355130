// The recognition hint: one short sentence in the recognition language naming the user's own
// words (personal dictionary targets and the setting `vocabulary`), given to whisper as its
// initial prompt so rare names and terms come out right.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/settings.h"

namespace morvane {

inline constexpr size_t kHintMaxWords = 50;
inline constexpr size_t kHintMaxTargetChars = 40;  // a target must be shorter than this

// The dictionary targets, trimmed, in dictionary order; empty ones and ones of 40 characters or
// more are skipped.
std::vector<std::string> dictionary_hint_words(const std::vector<Replacement>& dictionary);

// The hint for a language code ("ru", "en", "auto", ...); empty when there is no word to name.
// Codes are matched exactly; any other code gets the English sentence.
std::string build_hint_sentence(const Settings& settings,
                                const std::vector<Replacement>& dictionary,
                                std::string_view language);

}  // namespace morvane
