// The chain a recognised dictation goes through before it is typed: the personal dictionary, the
// spoken undo and send commands, spoken line breaks, filler sounds and filler words, punctuation
// and the letter ё.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spell_checker.h"
#include "store/records.h"
#include "store/settings.h"
#include "text/lists.h"

namespace morvane {

struct ProcessedText {
  std::string text;   // what to deliver; empty when `undo` is set
  bool send = false;  // the utterance ended with a spoken send command, now cut off
  bool undo = false;  // the whole utterance was a spoken undo command; nothing else was done
};

// The filler sounds removed with `remove_sounds`, as pattern fragments.
extern const std::vector<std::string> kFillerSounds;

ProcessedText process_dictation_text(std::string_view text, const Settings& settings,
                                     const std::vector<Replacement>& dictionary,
                                     SpellChecker& spell);

}  // namespace morvane
