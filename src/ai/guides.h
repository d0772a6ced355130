// The image and video generators the "promptMedia" mode can write for: their spoken names and
// prompting guides; finding the generator a dictation names and removing its name from the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct GeneratorGuide {
  std::string_view name;
  std::vector<std::string_view> keywords;       // spoken names, lower case
  std::string_view guide;                       // the short guide every model gets
  std::optional<std::string_view> cloud_guide;  // a longer one only cloud models get
};

// The nine generators in search order; the first entry whose keyword the text holds wins. A
// character sheet wins over every generator, but Kling comes before the storyboard, so a
// storyboard for Kling ("раскадровка для клинг") picks Kling.
const std::vector<GeneratorGuide>& generator_guides();

// The first generator a text names, by a whole-word keyword or by sound key.
const GeneratorGuide* find_generator_guide(std::string_view text);

// "promptMedia" when the text names a generator or speaks of an image or video, else
// "promptChat".
std::string_view pick_prompt_mode(std::string_view text);

// The text without the generator's name and the request words leading up to it; the text
// unchanged when nothing else would be left.
std::string strip_generator_words(const GeneratorGuide& guide, std::string_view text);

}  // namespace morvane
