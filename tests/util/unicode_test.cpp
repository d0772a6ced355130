#include <gtest/gtest.h>

#include "util/unicode.h"

namespace morvane {
namespace {

TEST(Unicode, CaseMappingAndClasses) {
  EXPECT_EQ(to_lower("ПРИВЕТ Ёлка ABC"), "привет ёлка abc");
  EXPECT_EQ(to_upper("ёж straße"), "ЁЖ STRASSE");
  EXPECT_TRUE(is_letter(U'ё'));
  EXPECT_FALSE(is_letter(U'5'));
}

TEST(Unicode, Utf8Walking) {
  EXPECT_EQ(count_scalars("ёж😀a"), 4u);
  EXPECT_EQ(to_utf8(to_u32("ёж😀a")), "ёж😀a");
  EXPECT_TRUE(is_valid_utf8("ёж"));
  EXPECT_FALSE(is_valid_utf8("\xD1"));
  size_t pos = 0;
  EXPECT_EQ(next_char("\xFFz", pos), U'\uFFFD');
  EXPECT_EQ(pos, 1u);
  // Words are runs between any Unicode white space, the no-break space included.
  EXPECT_EQ(count_words(""), 0u);
  EXPECT_EQ(count_words("  один\u00A0два\tтри  "), 3u);
}

// Each maximal ill-formed subpart becomes one U+FFFD; everything valid stays byte for byte.
TEST(Unicode, ToValidUtf8ReplacesOnlyIllFormedSequences) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"ёж😀 a", "ёж😀 a"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xC7\xE0\xEF", "\uFFFD\uFFFD\uFFFD"},            // windows-1251 "Зап"
      {"ж\xD0", "ж\uFFFD"},                              // cut after a lead byte
      {"\xE2\x82x", "\uFFFDx"},                          // truncated three-byte form
      {"\xF0\x9F\x98", "\uFFFD"},                        // truncated four-byte form
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80z\xBF", "\uFFFDz\uFFFD"},                    // lone continuation bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.in)));
  }
}

}  // namespace
}  // namespace morvane
