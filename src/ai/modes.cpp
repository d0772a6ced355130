/*
 * Holds the texts of the dictation modes and decides which script a text or a language code
 * belongs to. mode_instruction joins a mode's text with the shared closing rules and, for media
 * prompts alone, lets append_media_guide add a generator guide. dominant_script judges by counting
 * letters and language_script by the code alone; both answer from the same set of names, so their
 * results can be compared directly. Everything rests on constant tables, so the functions share no
 * changing state.
 */
#include "ai/modes.h"

#include <algorithm>

#include "util/unicode.h"

namespace morvane {

// The first entry also supplies the title for unknown ids in mode_title. A new mode changes the
// array size here and in the header, and needs an entry in kModeTexts if it is to have an
// instruction.
const std::array<DictationMode, 7>& dictation_modes() {
  static const std::array<DictationMode, 7> modes = {{
      {"plain", "Обычный", "Вставляется то, что вы сказали: с пунктуацией и без «эээ»."},
      {"message", "Сообщение",
       "Коротко и по-человечески, как в мессенджере: без лишних слов и повторов."},
      {"email", "Письмо", "Готовое письмо: приветствие, понятные абзацы, вежливое завершение."},
      {"tasks", "Список задач",
       "Список дел: каждая задача с новой строки, с исполнителями и сроками, если вы их "
       "назвали."},
      {"promptChat", "Промт для ИИ-чата",
       "Мысль своими словами → структурированный запрос для ChatGPT, Claude и других: роль, "
       "задача, требования, формат."},
      {"promptMedia", "Промт для картинок и видео",
       "Описание сцены → промт на английском для GPT Image, Nano Banana, Kling, Seedance, Gemini "
       "Omni Flash и других."},
      {"code", "Код",
       "Для Cursor, VS Code, JetBrains и терминала: «кэмел кейс user name» → userName, «снейк "
       "кейс», «константа», без точки в конце команд. В редакторах кода включается сам."},
  }};
  return modes;
}

}  // namespace morvane

namespace morvane {
namespace {

// Added to each text of kModeTexts after a single space, so it begins without one.
constexpr std::string_view kSuffix =
    "Keep every fact, name, number and date the user said. Do not invent anything. Output only "
    "the result, no comments, no reasoning.";

// Keyed by the ids of dictation_modes, compared exactly. A mode without an entry, such as "plain"
// or "code", gets an empty instruction.
constexpr std::pair<std::string_view, std::string_view> kModeTexts[] = {
    {"message",
     "Rewrite the dictated text as a short, natural chat message in the same language. Fix "
     "grammar, remove filler words and repetitions. Keep the user's tone and the same form of "
     "address (if they say «ты», keep «ты»; never switch to «вы»)."},
    {"email",
     "Turn the dictated text into a clear email in the same language. The recipient is the "
     "person the user asks to write to: address them directly in second person, never describe "
     "them in third person. Choose the register like a native speaker would: casual («ты», "
     "greeting «Привет, <first name>!») for friends and colleagues named by first name; polite "
     "(«вы», greeting «Здравствуйте, <name and patronymic>!») for clients or people named with a "
     "patronymic. Natural business tone, not bureaucratic. Short greeting, clear paragraphs, a "
     "brief closing line. No signature, no placeholders."},
    {"tasks",
     "Convert the dictated text into a concise to-do list in the same language. One task per "
     "line, each line starts with \"- \". Mention who and when if the user said it."},
    {"promptChat",
     "The user dictated what they want from an AI assistant. Turn it into a well-structured "
     "prompt in the same language as the dictation, using these labeled parts when relevant: "
     "Role, Task, Context, Requirements, Output format. Make vague wishes precise but do not add "
     "requirements the user did not express. Write it as instructions addressed to the AI."},
    {"promptMedia",
     "The user described an image or video they want to generate. Write one ready-to-use prompt "
     "in English for an AI image/video generator. Describe subject, action, setting, lighting, "
     "camera and lens, composition and style in vivid concrete words. If the user names the "
     "target generator (for example \"for Nano Banana\" or \"для клинг\"), that is not part of "
     "the scene: never mention the generator and never add it as text in the image."},
};

// Used for a request to the local model when no generator guide is given.
constexpr std::string_view kLocalDefaultGuide =
    "- One vivid paragraph of 60–120 words, not a list of tags.\n"
    "- Order: medium and shot → subject and its look → action and setting → lighting, palette, "
    "mood → lens and composition.\n"
    "- Be concrete: materials, textures, colors, age, clothing, expression. No filler like "
    "\"masterpiece\", \"8k\", \"best quality\".\n"
    "- If it is a video: one main action, explicit camera movement.";

// The cloud counterpart of the guide above, used when no generator guide is given. It also covers
// text inside the image and the limits for video shots.
constexpr std::string_view kCloudDefaultGuide =
    "- Write in English. Any text that must appear inside the image goes in quotes, in its "
    "original language.\n"
    "- Write a vivid narrative paragraph, not a list of tags. Layout and subject first, style "
    "last.\n"
    "- Order: format/medium → subject and composition → action and setting → style, lighting, "
    "palette → constraints and exact text.\n"
    "- Be concrete: materials, textures, colors, age, wardrobe, facial expression, lens and shot "
    "size.\n"
    "- State positively what you want instead of listing what to avoid. No filler words like "
    "\"masterpiece\", \"8k\", \"best quality\".\n"
    "- If the user describes motion or a video, write a video prompt: one main action per shot, "
    "explicit camera movement with an end point, 40–90 words per shot.\n"
    "- Never copy real people or trademarked characters; describe an original look instead.";

// Picks one of four endings from two questions: cloud or local, and guide or none. The text is
// appended after the closing rules, so it starts with a blank line of its own.
void append_media_guide(std::string& out, const GeneratorGuide* guide, bool cloud) {
  if (cloud) {
    out += "\n\nFollow these rules";
    if (guide) out.append(" for ").append(guide->name);
    out += ". Where they define the output format, they take priority:\n";
    // A guide without a special cloud version falls back to its general text; a null guide selects
    // the default. The local branch below uses the general text even when a cloud version exists.
    out += guide ? guide->cloud_guide.value_or(guide->guide) : kCloudDefaultGuide;
  } else if (guide) {
    out.append("\n\nFollow this guide for ").append(guide->name).append(":\n").append(guide->guide);
  } else {
    out.append("\n\nFollow this guide:\n").append(kLocalDefaultGuide);
  }
}

}  // namespace

std::string_view mode_title(std::string_view id) {
  for (const DictationMode& m : dictation_modes()) {
    if (m.id == id) return m.title;
  }
  return dictation_modes()[0].title;
}

std::string mode_instruction(std::string_view id, const GeneratorGuide* guide, bool cloud) {
  for (const auto& [mode, text] : kModeTexts) {
    if (mode != id) continue;
    std::string out(text);
    out.append(" ").append(kSuffix);
    // The guide comes last, after the closing rules. For other modes both guide and cloud are
    // ignored, so a null guide is fine there too.
    if (id == "promptMedia") append_media_guide(out, guide, cloud);
    return out;
  }
  return {};
}

std::string_view dominant_script(std::string_view text) {
  size_t cyrillic = 0, kana = 0, hangul = 0, han = 0, latin = 0;
  // next_char moves pos past the character it reads, which is why the loop header has no step.
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = next_char(text, pos);
    // Counts code points by Unicode range: Cyrillic, then hiragana with katakana, Hangul
    // syllables, common Han ideographs, and Latin including accented letters. Digits, spaces and
    // punctuation fall through uncounted and do not sway the result.
    if (c >= 0x400 && c <= 0x4FF)
      ++cyrillic;
    else if (c >= 0x3040 && c <= 0x30FF)
      ++kana;
    else if (c >= 0xAC00 && c <= 0xD7AF)
      ++hangul;
    else if (c >= 0x4E00 && c <= 0x9FFF)
      ++han;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F))
      ++latin;
  }
  // Without any counted letter every comparison below ties at zero: such a text is Latin.
  if (cyrillic + kana + hangul + han + latin == 0) return "latin";
  // Japanese mixes kana with many Han characters, so kana wins from one fifth of the Han count: 2
  // kana with 10 Han give "kana", while 1 with 6 passes on to the checks below. It has to precede
  // the Han check, which would otherwise claim such text.
  if (kana > 0 && 5 * kana >= han) return "kana";
  // Ties are settled by the order of the checks: Hangul before Han, and Han before the other two.
  if (hangul >= std::max({han, latin, cyrillic})) return "hangul";
  if (han >= std::max(latin, cyrillic)) return "han";
  // The strict comparison gives a tie to Latin: 3 Cyrillic and 3 Latin letters yield "latin", 4
  // and 3 yield "cyrillic".
  return latin < cyrillic ? "cyrillic" : "latin";
}

std::string_view language_script(std::string_view code) {
  // Without a hyphen find returns npos and the whole code is kept, so "ru" and "ru-RU" both give
  // "ru".
  std::string_view primary = code.substr(0, code.find('-'));
  // Only two-letter subtags are looked up, in lower case; a longer, shorter or empty one counts as
  // Latin, like a code not listed below.
  if (primary.size() != 2) return "latin";
  for (std::string_view c : {"ru", "uk", "be", "kk", "bg", "sr"}) {
    if (primary == c) return "cyrillic";
  }
  if (primary == "zh") return "han";
  if (primary == "ja") return "kana";
  if (primary == "ko") return "hangul";
  return "latin";
}

}  // namespace morvane
