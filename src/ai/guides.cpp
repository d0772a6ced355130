/*
 * Matches dictated text against a fixed table of image and video generators and cuts the matched
 * name out again. The table is the shared state: it is built on first use and stays unchanged, so
 * a pointer to one of its entries remains valid from then on. A search walks the table in order,
 * comparing spelling and then sound; the mode choice runs that same search and falls back on a
 * list of media words. Stripping expects the entry a search returned, since it looks for that
 * entry's keywords and no others.
 */
#include "ai/guides.h"

#include "ai/rewrite.h"
#include "text/chars.h"
#include "text/patterns.h"
#include "text/sound_alike.h"
#include "util/regex.h"
#include "util/unicode.h"

namespace morvane {
namespace {

// clang-format off
constexpr std::string_view kCloudGuide1 =
    "Goal: a production character design sheet that locks the identity for later images and videos.\n"
    "Collect four locks in English before writing:\n"
    "1. CHARACTER DNA (never changes): face and skull shape, eyes (color, shape), brows, nose, hair (color, length, cut), skin tone and texture, distinctive marks, build, height, posture, age.\n"
    "2. ART STYLE: one concrete visual language (e.g. \"stylized 3D animated feature render\", \"soft hand-drawn anime with watercolor textures\", \"photorealistic studio photography\").\n"
    "3. PALETTE: a named color for hair, eyes, skin and every garment and accessory; invent harmonious ones if the user gave none.\n"
    "4. WARDROBE: the exact signature outfit, identical in every view.\n"
    "Do not put scene clothing, a momentary pose, emotion, background or scene lighting into the DNA.\n"
    "Write the prompt in labeled sections (the image models read labeled sections better than one long paragraph):\n"
    "CANVAS: wide 16:9 character reference sheet on clean off-white paper, generous spacing, the art style.\n"
    "HERO: the DNA and wardrobe in rich detail, plus personality that shows in poses.\n"
    "LAYOUT: top-left the name in quotes and capitals; a TURNAROUND row of full-body views — front, three-quarter front, profile, back — same height on one ground line, feet visible, neutral pose; a \"COLOR PALETTE\" block with labeled square swatches; an EXPRESSIONS row of 4–6 labeled head-and-shoulders portraits; a bottom row of 2–3 small scenes of the character doing something typical.\n"
    "TEXT: every label in quotes, 1–2 words, capitals, with its position; end with \"only the listed text\".\n"
    "CONSISTENCY: \"the same character in every panel: same face, proportions, hairstyle, colors and costume\"; no watermark, no logos, no extra text.\n"
    "There is no separate negative prompt — everything lives inside the main prompt. Output only the prompt.";

// Shares a table entry with kCloudGuide1, so both have to ask for the same kind of sheet. The
// count is fixed here, 4 expression heads, where the longer text leaves a range of 4–6. A change
// to the sheet's layout belongs in both.
constexpr std::string_view kGuide1 =
    "- One sheet in one consistent art style: a turnaround row (front, side, back, 3/4), a labeled color palette, 4 expression heads with labels, 2–3 small scenes.\n"
    "- Describe the character once in detail (face, hair, skin, build, outfit), then say \"the same character in every panel\".\n"
    "- Labels in quotes, short, in capitals. Neutral paper background, wide 16:9.";

// The limits in this text depend on one another: a multi-shot prompt has up to 6 shots and 15
// seconds in total, so the sample "Shot 1 (3s)", "Shot 2 (4s)" uses 7 of the 15. kCloudGuide3
// repeats both limits for its video prompts, so change them together.
constexpr std::string_view kCloudGuide2 =
    "You write prompts for Kling 3.0 video generation.\n"
    "Anatomy of a prompt, in this order: 1) scene: place, time, light, atmosphere; 2) characters: each with ONE stable label used every time (e.g. \"the old fisherman\"), age, look, wardrobe; 3) action: what happens, in time order; 4) camera: shot size, angle, movement and its end point; 5) sound and style: ambience, music mood, visual style, film look.\n"
    "Rules:\n"
    "- Prompt in English. Dialogue lines may stay in the user's language; native audio speech works in English, Chinese, Japanese, Korean and Spanish.\n"
    "- Keep the same label for a character throughout; never switch between \"the man\", \"he\", \"the fisherman\".\n"
    "- Put the action before a line of dialogue: first the character does something, then speaks.\n"
    "- One main action per shot. Use time connectors: \"First…\", \"Then…\", \"Finally…\", or \"At the 4th second…\".\n"
    "- Every camera move has an ending (\"slow push-in that ends on a close-up of his hands\").\n"
    "- Use visible, physical words (dust rises, fabric flutters, light flickers) instead of technical or abstract ones.\n"
    "- Image-to-video: do not describe what is already visible; describe only motion, change and camera.\n"
    "- Kling 3.0 has no negative prompt: phrase everything positively (\"steady face, natural hands\" instead of \"no distortion\").\n"
    "- Length: 40–90 words for a single shot, 100–200 with dialogue, up to 250–300 words for a 15-second multi-shot.\n"
    "- Multi-shot (if the user wants several shots or a short scene): up to 6 shots, 15 seconds total, format:\n"
    "  Shot 1 (3s): … Shot 2 (4s): … — each shot with its own framing and camera.\n"
    "- Dialogue syntax: [Character A: the old fisherman, calm low voice]: \"line\".\n"
    "- When the user edits an existing video: \"keep motion, timing, framing and identity unchanged\" plus the one change.\n"
    "- Reference tags (Omni / Elements): mention references as @image1, @video1 etc. if the user says they attach them.\n"
    "- End with one consistency line: \"Consistent character appearance, wardrobe and lighting throughout.\"\n"
    "Output only the final prompt.";

// The 40–90 words are the single-shot length of kCloudGuide2. Multi-shot format, dialogue syntax
// and reference tags are left out, so those rules exist only in the longer text.
constexpr std::string_view kGuide2 =
    "- English. Block order: scene → characters → action → camera → sound and style.\n"
    "- One main action per shot, in time order (first…, then…, finally…).\n"
    "- Name the camera explicitly: shot size, movement and where it ends (slow dolly in ending on a close-up of her eyes).\n"
    "- For image-to-video describe only motion and camera, not what is already in the picture.\n"
    "- No negative phrasing: say what should happen. 40–90 words for one shot.";

// Point 5 has to cover generators named beside the storyboard. The table puts this entry ahead of
// Nano Banana, GPT Image and Seedance, so "раскадровка для seedance" selects this text and kGuide7
// is not reached.
constexpr std::string_view kCloudGuide3 =
    "You are a director, cinematographer and editor at once: the storyboard is already edited, every cut has a reason.\n"
    "1. Pick the editing mode from the idea: cartoon (2–4 s shots, clear silhouettes, pose-to-pose), drama/dialogue (3–8 s, reactions matter more than lines), cinematic/action/ad (0.8–3 s, cut on action), comedy (setup–pause–punch, gag inside one frame), horror (long holds against sharp hits), music reel (cut on the beat).\n"
    "2. Default: vertical 9:16, up to 60 seconds, for AI generation — unless the user says otherwise.\n"
    "3. Write a shot list. Each line: \"Shot N (Xs) — shot size, angle, camera movement — action — why this cut\". Open with an establishing shot, vary shot sizes, use reaction shots, keep screen direction (180° rule) and eyelines.\n"
    "4. Character labels and appearance stay identical in every shot; describe each character once at the top.\n"
    "5. If the user named a generator (Kling, Seedance, Gemini Omni Flash, Sora, Nano Banana, GPT Image), finish with a ready prompt for it: for video generators — multi-shot format \"Shot 1 (3s): …\", max 6 shots / 15 s per generation, explicit camera with an end point; for image generators — one storyboard sheet: a grid of numbered panels (\"PANEL 1\"…), same character in every panel, short captions in quotes.\n"
    "Write the shot list in the user's language, prompts in English. No theory, just the result.";

// Has no counterpart to point 5 of kCloudGuide3: a model given this text alone gets rules for the
// shot list, but no prompt format for a named generator.
constexpr std::string_view kGuide3 =
    "- Split the idea into 4–8 shots. Each line: \"Shot N (Xs): shot size, camera, what happens\".\n"
    "- Every cut has a reason: a new action, a reaction or a new piece of information. Vary shot sizes (wide → medium → close-up).\n"
    "- Keep the same character labels and look in every shot.";

// The five layers lead from the kind of image to its constraints. kGuide4 folds the same order
// into one line, so a reordering has to be made in both.
constexpr std::string_view kCloudGuide4 =
    "You write prompts for Nano Banana Pro / Nano Banana 2 (Gemini image models).\n"
    "- Prompt in English; text that must appear in the image goes in quotes, in any language, with its position and font style.\n"
    "- Narrative paragraph, never tag soup. Build it in five layers, in order:\n"
    "  1. SURFACE: what kind of image it is (photo, poster, infographic, storyboard sheet, 3D render, illustration) and the format.\n"
    "  2. SUBJECT + COMPOSITION: who/what, where in the frame, shot size, angle, lens.\n"
    "  3. ACTION + SETTING: what is happening, environment, time of day.\n"
    "  4. STYLE + LIGHTING + PALETTE: visual language, light sources and quality, 3–5 named colors.\n"
    "  5. CONSTRAINTS + TEXT: what must stay consistent, exact text in quotes, \"only the listed text\".\n"
    "- Layout before style: say where things are before how they look.\n"
    "- For several required elements (infographic, sheet, collage) use a short list inside the prompt.\n"
    "- Up to 400 words. End with the aspect ratio, e.g. \"Aspect ratio 16:9\".\n"
    "- No magic words (\"masterpiece\", \"8k\", \"ultra-detailed\", \"trending\") — they do nothing.\n"
    "- Edits of an attached image: \"Using the attached image, [the change]. Keep [face, pose, lighting, background…] exactly the same.\"\n"
    "- Multiple reference images: name each one's role (\"the woman from image 1 wearing the jacket from image 2\").\n"
    "- Do not describe real public figures or trademarked characters; do not combine a real person's photo with compromising scenes.\n"
    "Output only the final prompt.";

// The edit phrase is tied to a condition: without a request to change an existing photo, the
// prompt must not mention an attached image. The ratio 16:9 is a default that a ratio named by the
// user replaces.
constexpr std::string_view kGuide4 =
    "- A natural descriptive paragraph, not a list of keywords.\n"
    "- Order: format and subject with composition → action and setting → style, lighting, palette → exact text and constraints.\n"
    "- Be specific about materials, textures, colors and expressions.\n"
    "- Only if the user asks to change an existing photo: start with \"Using the attached image, …\". Otherwise never mention an attached image.\n"
    "- Text inside the image only if the user asked for it, in quotes. End with \"Aspect ratio 16:9\" (or the ratio the user named).";

// The format goes into words because, as the text itself says, ChatGPT has no size setting. The
// section names CANVAS, SUBJECT, LAYOUT, TEXT and RULES return in kGuide5 in the same order, so
// rename or reorder them in both.
constexpr std::string_view kCloudGuide5 =
    "You write prompts for GPT Image (the image model in ChatGPT). It loves long, detailed, structured prompts and renders text very well.\n"
    "- English. Structure as labeled sections, in this order:\n"
    "  CANVAS: format (write it in words — ChatGPT has no size setting: \"a wide 16:9 image\", \"a vertical 9:16 poster\"), surface, overall art style or \"photorealistic\" with photo vocabulary (lens, light, skin texture).\n"
    "  SUBJECT: the main person/object described once in full detail; for people — shot size, framing, gaze direction, what is in their hands (\"full body, feet visible\", \"looking at the cat, not at the viewer\").\n"
    "  LAYOUT: where every element goes, named in words (\"left column\", \"top-right grid 3×2\", \"bottom strip\"). Great for storyboards, sheets, infographics, comics, UI.\n"
    "  TEXT: every piece of text in quotes and CAPITALS with its position and font; keep labels to 1–2 words; finish with \"only the listed text\".\n"
    "  RULES: what stays the same across panels (\"the same person in every panel: same face, proportions, hairstyle, colors and costume\") plus a short list of exclusions (no watermark, no logos, no extra text).\n"
    "- For drawn styles name the technique: \"gouache\", \"cel-shaded\", \"3D animated feature render\", \"ink and watercolor\".\n"
    "- Storyboards: a numbered grid of panels (\"PANEL 1\"…), each with shot size, action and a short caption in quotes.\n"
    "- Only if the user asks to change an existing photo: \"Edit the attached image: [change]. Keep everything else unchanged.\"\n"
    "Output only the final prompt.";

constexpr std::string_view kGuide5 =
    "- Labeled sections work best: CANVAS (format and style) → SUBJECT → LAYOUT → TEXT → RULES.\n"
    "- Say in words where each element is (choose positions that fit this image; do not copy examples).\n"
    "- Text the user asked for goes in quotes, with its position and style. End with \"only the listed text\".\n"
    "- RULES: 2–3 short constraints that matter for this image (for example consistent style, clean background).";

// The table entries for this text and the three after it hold std::nullopt as the longer guide, so
// a cloud model has nothing beyond these lines for them. Advice meant for cloud models alone needs
// a longer text and a changed table entry.
constexpr std::string_view kGuide6 =
    "- Natural language works best; describe the scene as a photographer would.\n"
    "- Mention camera, lens, aperture and lighting for photoreal results.\n"
    "- Quote any text that must appear in the image.";

constexpr std::string_view kGuide7 =
    "- Structure: subject → action sequence → environment → camera language → style and lighting.\n"
    "- Use precise camera terms (push in, pull back, pan, orbit, dolly zoom) and keep shots short and clear.\n"
    "- For multi-shot sequences, separate shots with \"Shot 1:\", \"Shot 2:\".\n"
    "- Ask for consistent character appearance across shots when there are several.";

// Has to serve both media, because the one table entry stands for images as well as video; hence
// the separate line on action over time and on edits.
constexpr std::string_view kGuide8 =
    "- Write in natural, descriptive full sentences, like briefing a photographer or director, not a list of tags.\n"
    "- Cover subject, setting, composition and camera angle, lighting, mood and style; add exact text in quotes if it must appear in the image.\n"
    "- For video, describe the action over time and the camera movement; for edits, say precisely what to change and what to keep.";

constexpr std::string_view kGuide9 =
    "- Write like a short screenplay description: setting, characters, action beats, camera and visual style.\n"
    "- Specify duration-friendly action (what happens over a few seconds) and camera framing.";

// clang-format on

bool contains(const std::optional<Regex>& pattern, std::string_view text) {
  // A pattern that did not compile counts as "no match"; the test of the optional comes first so
  // that an empty one is not dereferenced.
  return pattern && pattern->is_match(text);
}

// Turns a compile error into std::nullopt and drops the error text. Callers have to handle the
// empty case: contains() reports no match, and strip_generator_words() skips the keyword.
std::optional<Regex> compiled(const std::string& pattern) {
  Result<Regex> r = Regex::compile(pattern);
  if (!r) return std::nullopt;
  // Moves the Regex out of the local Result, which is about to be destroyed, instead of copying
  // it.
  return std::move(*r);
}

}  // namespace

// The static local is initialised once, even with several threads calling, and is const
// afterwards. That is why callers may keep references and pointers into it.
const std::vector<GeneratorGuide>& generator_guides() {
  // Names, keywords and guides are views, so they have to point at string literals or other
  // storage that outlives the table. Spellings and inflected forms are separate keywords, since
  // the spelling test accepts whole words: "раскадровка" and "раскадровку" both need their place.
  // Keywords have to be long enough to be telling: "gemini image" and "gemini omni" lead to
  // different entries, and plain "gemini" is not listed.
  static const std::vector<GeneratorGuide> guides = {
      {"Character sheet",
       {"лист персонажа", "character sheet", "model sheet", "референс персонажа",
        "разворот персонажа"},
       kGuide1,
       kCloudGuide1},
      {"Kling", {"kling", "клинг", "клинк"}, kGuide2, kCloudGuide2},
      {"Storyboard",
       {"раскадровка", "раскадровку", "storyboard", "мультишот", "multi-shot", "multishot",
        "шот-лист", "shot list", "по кадрам"},
       kGuide3,
       kCloudGuide3},
      {"Nano Banana (Gemini Image)",
       {"nano banana", "нано банана", "нанобанана", "gemini image"},
       kGuide4,
       kCloudGuide4},
      {"GPT Image (ChatGPT)",
       {"gpt image", "gpt-image", "джипити имадж", "джипити имейдж", "гпт имадж"},
       kGuide5,
       kCloudGuide5},
      {"FLUX", {"flux", "флакс", "флюкс"}, kGuide6, std::nullopt},
      {"Seedance", {"seedance", "сиданс", "сидэнс", "сиденс", "сидданс"}, kGuide7, std::nullopt},
      {"Gemini Omni Flash",
       {"gemini omni", "omni flash", "джемини омни", "гемини омни", "омни флеш", "омни флэш"},
       kGuide8,
       std::nullopt},
      {"Sora", {"sora", "сора"}, kGuide9, std::nullopt},
  };
  return guides;
}

// Returns a pointer into the static table, or nullptr when no keyword fits. Both tests run for one
// keyword before the next is tried, so table order outranks the quality of a match: an earlier
// entry that merely sounds alike wins over a later one spelled exactly.
const GeneratorGuide* find_generator_guide(std::string_view text) {
  const std::string lower = to_lower(text);
  // The key covers the whole text and is built once, as it does not depend on the keyword.
  const std::string key = phonetic_key(text);
  for (const GeneratorGuide& entry : generator_guides()) {
    for (std::string_view keyword : entry.keywords) {
      // Escaping makes the keyword match literally, even if a later entry contains a regex sign
      // such as "." or "+". It is lower-cased because the text it is compared with is too.
      std::string word = escape_pattern(to_lower(keyword));
      // The boundaries exclude letters only. "сора" is therefore not found by this test inside
      // "ссора", nor "flux" inside "influx", while "kling3" still counts as "kling" because a
      // digit may follow.
      if (contains(compiled("(?<![\\p{L}])" + word + "(?![\\p{L}])"), lower)) return &entry;
      std::string keyword_key = phonetic_key(keyword);
      // The sound key is searched as a plain substring without word boundaries, so a short one
      // could turn up inside unrelated words; keys under six characters are left to the spelling
      // test. The length is counted in scalars, not bytes: four Cyrillic letters take eight bytes
      // in UTF-8 and would pass a byte count.
      if (count_scalars(keyword_key) >= 6 && key.find(keyword_key) != std::string::npos) {
        return &entry;
      }
    }
  }
  return nullptr;
}

// Tells the caller only the mode. Which guide was found is discarded here, so code that needs the
// guide has to call find_generator_guide() itself.
std::string_view pick_prompt_mode(std::string_view text) {
  // These are stems without word boundaries, so "картинку", "изображение" and "кадры" match.
  // "раскадровки", a form missing from the storyboard keywords, still leads to "promptMedia"
  // through "кадр".
  static const std::optional<Regex> media_words =
      compiled("картинк|изображени|фото|видео|ролик|кадр|image|video|picture|photo");
  if (find_generator_guide(text) || contains(media_words, to_lower(text))) return "promptMedia";
  return "promptChat";
}

// Removes the keywords one after another, each from the result of the one before, then tidies the
// spaces. When the guide was found by sound, its keywords need not occur in the text as spelled,
// and the spoken name then stays.
std::string strip_generator_words(const GeneratorGuide& guide, std::string_view text) {
  // Each optional lead-in word starts at a word boundary, so "cabin Kling" keeps "cabin".
  std::string out(text);
  for (std::string_view keyword : guide.keywords) {
    // The three lead-in groups are optional but have a fixed order: request, noun, preposition.
    // "сделай промт для клинг: кот на крыше" matches up to the space after the colon and leaves
    // "кот на крыше". A word in between breaks the chain: in "сделай мне промт для клинг" the
    // match begins at "промт", so "сделай мне" stays.
    auto pattern = compiled(
        "(?i)((?<![\\p{L}])(сделай|напиши|составь|нужен|нужна|make|write)\\s+)?"
        "((?<![\\p{L}])(промт|промпт|prompt|картинк[ауи]|видео|image|video)\\s+)?"
        "((?<![\\p{L}])(для|в|под|на|for|in)\\s+)?(?<![\\p{L}])" +
        escape_pattern(to_lower(keyword)) + "(?![\\p{L}])\\s*[:,.—-]?\\s*");
    // The name becomes a space, which can sit next to one already there: "кот kling, на крыше" has
    // two spaces after this step. The loop below reduces them to one.
    if (pattern) out = pattern->replace_all(out, " ");
  }
  std::string joined;
  // next_char() moves `pos` past one whole character, so the bytes from `start` to `pos` are
  // copied without splitting a multi-byte one. Leading whitespace is dropped and an inner run
  // shrinks to one space.
  for (size_t pos = 0; pos < out.size();) {
    size_t start = pos;
    char32_t c = next_char(out, pos);
    if (!is_whitespace(c)) {
      joined.append(out, start, pos - start);
    } else if (!joined.empty() && joined.back() != ' ') {
      joined += ' ';
    }
  }
  std::string_view result = trim_reply_punctuation(joined);
  // `result` is a view into `joined`, so it is copied before that string goes away. A dictation of
  // just "kling" ends up empty here and is returned as it came, not as the emptied copy.
  return result.empty() ? std::string(text) : std::string(result);
}

}  // namespace morvane
