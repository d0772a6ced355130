// The dictation-mode step of delivering a dictation: a snippet, a spoken instruction, the mode's
// rewrite through a language model, code identifiers or a local list. It never fails: every
// problem ends in a usable text and at most a notice.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/rewrite.h"
#include "store/records.h"
#include "store/settings.h"

namespace morvane {

struct ModeResult {
  std::string text;
  std::optional<std::string> notice;  // Russian source text
};

// What the step needs of the program; the dictation pipeline fills it in.
struct ModeContext {
  AiComplete complete;
  // `cloud_enabled_for_task`, and that or a ready local model.
  std::function<bool(AiTask)> cloud_for_task;
  std::function<bool(AiTask)> ai_available;
  std::function<void(std::string_view)> show_working;  // the busy text on the indicator
  bool prompt_once = false;                            // this dictation is a prompt dictation
};

inline constexpr std::string_view kTranslateNeedsAi =
    "Для перевода скачайте ИИ-модуль в «ИИ и модели» или подключите «Облачный ИИ»";

// Blocks for at most one AI request. Returns `text` unchanged, without a notice, should anything
// unexpected go wrong.
ModeResult apply_dictation_mode(const ModeContext& context, std::string_view text,
                                const Settings& settings, const std::vector<Snippet>& snippets);

}  // namespace morvane
