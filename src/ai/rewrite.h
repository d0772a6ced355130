// Rewriting a text by a free instruction and translating a dictated text: each turns its input
// into one `AiRequest` and returns exactly what the completion gives back.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ai/ai_request.h"
#include "store/settings.h"
#include "util/result.h"

namespace morvane {

// The completion the requests go through: `ai_complete` bound to the program's environment and
// local model; tests give a scripted one.
using AiComplete = std::function<Result<std::string>(const AiRequest&)>;

inline constexpr std::string_view kRewritePrompt =
    "You rewrite text exactly as the user asks. Keep the original language unless asked to "
    "translate. Output only the rewritten text, no reasoning.";

// The translator's system text for a target language ("German").
std::string translator_prompt(std::string_view language);

// The text without spoken fillers ("короче", "типа", "как бы", "в общем", "это самое" as whole
// words; "ну" at the start, after a sentence end or after a comma), punctuation normalised.
std::string remove_translation_fillers(std::string_view text);

// Asks for `text` rewritten by `instruction`; budget twice the text's characters, at least 256.
Result<std::string> rewrite_text(const AiComplete& complete, std::string_view text,
                                 std::string_view instruction, const Settings& settings,
                                 AiTask task);

// Translates the cleaned `text` into `language` (an English language name).
Result<std::string> translate_text(const AiComplete& complete, const Settings& settings,
                                   std::string_view text, std::string_view language);

// The text without spaces, ",", ":", ";", ".", "—" and "-" at either end.
std::string_view trim_reply_punctuation(std::string_view text);

}  // namespace morvane
