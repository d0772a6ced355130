/*
 * Turns a dictated text into the one to deliver, taking the first route that applies: a snippet, a
 * spoken translation request, local code casing, or a rewrite by a model. Spoken commands are cut
 * from the text before the mode is applied, and what they asked for travels in a Work record. When
 * a model is absent or fails, the route still returns the text, with the local list formatting if
 * a list was requested.
 */
#include "ai/apply_mode.h"

#include "ai/guides.h"
#include "ai/instructions.h"
#include "ai/modes.h"
#include "text/code_case.h"
#include "text/lists.h"
#include "text/snippets.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/unicode.h"

namespace morvane {
namespace {

constexpr std::string_view kModeNeedsAiText =
    "Режим «{}» работает с ИИ: скачайте модель в «ИИ и модели» или подключите «Облачный ИИ»";

struct Work {
  std::string mode;
  std::string text;
  std::optional<std::string> tone;
  // Three states: empty for no list, true for numbered, false for bulleted.
  std::optional<bool> list;  // a list was asked for: numbered or not
};

std::string local_list(const Work& w) {
  return w.list ? format_as_list(w.text, *w.list) : w.text;
}

bool blank(std::string_view text) {
  // next_char moves pos past one whole character, so white space outside ASCII counts too; an
  // empty text is blank.
  for (size_t pos = 0; pos < text.size();) {
    if (!is_whitespace(next_char(text, pos))) return false;
  }
  return true;
}

ModeResult translate(const ModeContext& context, const Settings& settings, std::string text,
                     std::string_view language) {
  if (!context.ai_available(AiTask::Translation))
    return {std::move(text), std::string(kTranslateNeedsAi)};
  // Shown only after the availability check, so the indicator never announces a request that will
  // not be made.
  context.show_working("Перевожу…");
  Result<std::string> r = translate_text(context.complete, settings, text, language);
  if (!r) return {std::move(text), r.error()};
  return {std::move(*r), std::nullopt};
}

ModeResult rewrite(const ModeContext& context, const Settings& settings, const Work& w) {
  // The task picks the cloud switch that governs the request, so the two prompt modes can be
  // allowed or barred apart from the other modes.
  AiTask task = w.mode == "promptChat" || w.mode == "promptMedia" ? AiTask::Prompts : AiTask::Modes;
  std::vector<std::string> instructions;
  if (w.tone) instructions.push_back(*w.tone);
  const GeneratorGuide* guide = w.mode == "promptMedia" ? find_generator_guide(w.text) : nullptr;
  std::string own = mode_instruction(w.mode, guide, context.cloud_for_task(task));
  if (!own.empty()) instructions.push_back(std::move(own));
  // Tested before the list instruction is added: a list request alone, with no tone and no mode
  // instruction, is formatted locally and never costs a model request.
  if (instructions.empty()) return {local_list(w), std::nullopt};
  if (w.list) {
    instructions.push_back(*w.list ? "Format the result as a numbered list."
                                   : "Format the result as a bulleted list.");
  }
  if (!context.ai_available(task)) {
    // Translated before the title goes in: a filled-in text is no longer a key of the tables.
    return {local_list(w), t_format(kModeNeedsAiText, {t(mode_title(w.mode))})};
  }
  context.show_working(task == AiTask::Prompts ? "Пишу промт…" : "Переписываю…");
  // The words that selected the guide are dropped only from what is sent; the fallbacks below
  // still use the full w.text.
  std::string sent = guide ? strip_generator_words(*guide, w.text) : w.text;
  std::string instruction;
  // Tone, mode and list instructions are joined in that order with a blank line between them.
  for (const std::string& i : instructions) instruction += (instruction.empty() ? "" : "\n\n") + i;
  Result<std::string> r = rewrite_text(context.complete, sent, instruction, settings, task);
  if (!r) return {local_list(w), r.error()};
  if (blank(*r)) return {local_list(w), std::nullopt};
  return {std::move(*r), std::nullopt};
}

ModeResult apply(const ModeContext& context, std::string_view text, const Settings& settings,
                 const std::vector<Snippet>& snippets) {
  // Comes first, so a snippet's text is delivered as stored, untouched by modes, spoken commands
  // or list formatting.
  if (auto snippet = match_snippet_command(text, snippets)) return {snippet->text, std::nullopt};
  Work w{context.prompt_once ? std::string(pick_prompt_mode(text)) : settings.dictation_mode,
         std::string(text), std::nullopt, std::nullopt};
  if (settings.cmd_prefix) {
    if (auto spoken = parse_spoken_instruction(w.text)) {
      w.text = std::move(spoken->rest);
      // A translation ends the step here, so neither the mode nor a list request is applied to it.
      if (spoken->language)
        return translate(context, settings, std::move(w.text), *spoken->language);
      if (spoken->mode) w.mode = *spoken->mode;
      w.tone = std::move(spoken->tone);
    }
  }
  if (settings.cmd_format) {
    if (auto request = take_list_request(w.text)) {
      w.text = std::move(request->text);
      w.list = request->numbered;
    }
  }
  // Code casing needs no model, but a spoken tone does, so with a tone the text goes to rewrite.
  if (w.mode == "code" && !w.tone) {
    std::string code = apply_code_casing(w.text);
    return {w.list ? format_as_list(code, *w.list) : code, std::nullopt};
  }
  return rewrite(context, settings, w);
}

}  // namespace

ModeResult apply_dictation_mode(const ModeContext& context, std::string_view text,
                                const Settings& settings, const std::vector<Snippet>& snippets) {
  try {
    return apply(context, text, settings, snippets);
  } catch (const std::exception& e) {
    // The steps worked on their own copy, so the caller's text is still whole and can be returned
    // below.
    log_line(std::string("dictation mode failed: ") + e.what());
  }
  return {std::string(text), std::nullopt};
}

}  // namespace morvane
