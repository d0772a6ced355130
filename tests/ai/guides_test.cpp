/*
 * Pins the generator guide table and the lookups built on it: text sizes, which guide a request
 * names, which prompt mode it gets, and how the name is cut out. Tests reach guides by index, so
 * reordering the table breaks them.
 */
#include "ai/guides.h"

#include <gtest/gtest.h>

namespace morvane::test {
namespace {

// A miss is a null pointer; it becomes an empty name here so that hits and misses compare alike.
std::string_view found(std::string_view text) {
  const GeneratorGuide* g = find_generator_guide(text);
  return g ? g->name : "";
}

TEST(GeneratorGuides, TextsAreComplete) {
  const auto& guides = generator_guides();
  ASSERT_EQ(guides.size(), 9u);
  size_t keywords = 0;
  // Sizes are in table order and in bytes, so the arrow in guide 1 counts as three; an edit that
  // changes a text's length needs its new size here.
  const size_t guide_bytes[] = {358, 446, 280, 518, 411, 191, 353, 374, 193};
  const size_t cloud_bytes[] = {1834, 2037, 1387, 1472, 1511};
  for (size_t i = 0; i < guides.size(); ++i) {
    keywords += guides[i].keywords.size();
    EXPECT_EQ(guides[i].guide.size(), guide_bytes[i]) << guides[i].name;
    EXPECT_EQ(guides[i].cloud_guide.has_value(), i < 5) << guides[i].name;
    // cloud_bytes has five entries and later guides have no cloud text, so both the index and the
    // dereference depend on this bound.
    if (i < 5) {
      EXPECT_EQ(guides[i].cloud_guide->size(), cloud_bytes[i]) << guides[i].name;
    }
  }
  EXPECT_EQ(keywords, 42u);
  EXPECT_TRUE(guides[1].guide.starts_with("- English. Block order: scene → characters"));
  EXPECT_TRUE(
      guides[0].cloud_guide->ends_with("everything lives inside the main prompt. Output "
                                       "only the prompt."));
}

TEST(GeneratorGuides, FindAndPick) {
  EXPECT_EQ(found("нарисуй картинку: лист персонажа для Kling"), "Character sheet");
  EXPECT_EQ(found("Промт для КЛИНГ, закат"), "Kling");
  EXPECT_EQ(found("раскадровка для клинг"), "Kling");  // Kling stands before the storyboard
  EXPECT_EQ(found("раскадровка для сидэнс"), "Storyboard");
  EXPECT_EQ(found("klingon warrior"), "");  // inside a longer word, short sound key
  EXPECT_EQ(found("видео для сидэнс"), "Seedance");
  EXPECT_EQ(found("a cat"), "");
  EXPECT_EQ(pick_prompt_mode("сделай фото кота в космосе"), "promptMedia");
  EXPECT_EQ(pick_prompt_mode("для sora"), "promptMedia");
  EXPECT_EQ(pick_prompt_mode("напиши письмо начальнику"), "promptChat");
}

// A text that is nothing but the name comes back whole instead of empty.
TEST(GeneratorGuides, StripRemovesTheNameAndItsLeadIn) {
  const auto& guides = generator_guides();
  const GeneratorGuide& kling = guides[1];
  struct {
    const GeneratorGuide& guide;
    std::string_view in, out;
  } cases[] = {
      {kling, "Напиши промт для Kling: девушка идёт по пляжу", "девушка идёт по пляжу"},
      {guides[8], "Girl walking on a beach, for Sora.", "Girl walking on a beach"},
      {guides[8], "Sora", "Sora"},
      {kling, "KLING закат, kling  рассвет", "закат, рассвет"},
      {kling, "a cabin Kling at dawn", "a cabin at dawn"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_generator_words(c.guide, c.in), c.out) << c.in;
}

}  // namespace
}  // namespace morvane::test
