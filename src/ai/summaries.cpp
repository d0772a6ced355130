/*
 * Splits a long text at sentence ends, asks for notes on the parts one after another, joins the
 * notes and asks for one final summary of them. A text that forms a single part skips the notes
 * and goes straight to the final request. Both kinds of request go through one helper, and the
 * first that fails ends the run with its error.
 */
#include "ai/summaries.h"

#include "util/i18n.h"
#include "util/unicode.h"

namespace morvane {
namespace {

constexpr std::string_view kNotesSystem =
    "You take concise notes of conversations. Always write in the same language as the "
    "conversation. Output only the notes, no reasoning.";
constexpr std::string_view kNotesUser =
    "Briefly note the key points of this part of the conversation: main ideas, decisions, tasks "
    "(who does what), numbers and dates.\n\n";
constexpr std::string_view kFinalSystem =
    "You write clear, concise summaries of conversations. Always write in the same language as "
    "the conversation itself (if the conversation is in Russian — write in Russian). No "
    "introductions. Answer directly with the final summary only — never write out your reasoning "
    "or a thinking process.";
constexpr std::string_view kFinalUser =
    "Summarize the conversation using exactly this structure. Translate the three bold headings "
    "into the language of the conversation:\n\n**Key points**\n- 3–6 bullets\n\n**Decisions and "
    "action items**\n- who — what — when (if mentioned)\n\n**Open questions**\n- if any\n\nDo not "
    "invent anything that is not in the text. Conversation:\n\n";

Result<std::string> ask(const AiComplete& complete, std::string_view system,
                        std::string_view prompt, std::string_view material, uint64_t tokens,
                        const Settings& settings) {
  std::string user(prompt);
  user.append(material);
  return complete(AiRequest{system, user, tokens, 0.2, settings, AiTask::Summaries});
}

}  // namespace

std::vector<std::string> split_text_into_parts(std::string_view text, size_t limit) {
  // The limit counts characters, not bytes. An empty text also returns here, as one empty part.
  if (count_scalars(text) <= limit) return {std::string(text)};
  std::vector<std::string> parts;
  std::string part;
  size_t part_chars = 0, piece_start = 0, piece_chars = 0;
  // Closes the piece that ends at byte `end`, first starting a new part if the piece would
  // overflow the current one. With limit 10, "Раз. Два. Три." has pieces of 4, 5 and 5 characters:
  // 4 + 5 fits, 9 + 5 does not, so the parts are "Раз. Два." and " Три.".
  auto add_piece = [&](size_t end) {
    // Without the `part_chars > 0` test, an oversized first piece would put an empty part ahead of
    // itself.
    if (part_chars > 0 && part_chars + piece_chars > limit) {
      parts.push_back(std::move(part));
      part.clear();
      part_chars = 0;
    }
    part.append(text.substr(piece_start, end - piece_start));
    part_chars += piece_chars;
    piece_start = end;
    piece_chars = 0;
  };
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = next_char(text, pos);
    ++piece_chars;
    if (c == '.' || c == '!' || c == '?' || c == '\n') add_piece(pos);
  }
  // Text after the last mark has not been closed by the loop and would be lost without this.
  if (piece_start < text.size()) add_piece(text.size());
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

Result<std::string> summarize_text(const AiComplete& complete, std::string_view text,
                                   const Settings& settings, bool cloud,
                                   const std::function<void(std::string)>& on_progress) {
  std::vector<std::string> parts = split_text_into_parts(text, cloud ? 400000 : 9000);
  std::string notes;
  if (parts.size() > 1) {
    for (size_t i = 0; i < parts.size(); ++i) {
      on_progress(
          t_format("Читаю часть {} из {}…", {std::to_string(i + 1), std::to_string(parts.size())}));
      Result<std::string> note = ask(complete, kNotesSystem, kNotesUser, parts[i], 500, settings);
      if (!note) return note;
      notes += (i == 0 ? "" : "\n\n---\n\n") + *note;
    }
  }
  on_progress(t("Собираю выжимку…"));
  // The joined notes are not split again, so this request grows with the number of parts.
  return ask(complete, kFinalSystem, kFinalUser, parts.size() > 1 ? std::string_view(notes) : text,
             900, settings);
}

}  // namespace morvane
