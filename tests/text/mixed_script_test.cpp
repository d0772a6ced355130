#include <gtest/gtest.h>

#include "text/mixed_script.h"

namespace morvane {
namespace {

TEST(FixMixedScript, RepairsMostlyCyrillicWords) {
  struct Case {
    const char* word;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"мoлокa", "молока"},  // Latin o and a
           {"пpивeт", "ппивет"},  // the table goes by sound: Latin p is п
           {"Xорошо", "КСорошо"},
           {"iPhone", "iPhone"},
           {"ok", "ok"},
           {"пk", "пk"},  // the Latin letters must be strictly fewer
           {"CRMка", "CRMка"},
           {"2мaшина!", "2машина!"},  // digits and punctuation are kept and not counted
           {"ёлkа", "ёлка"},
           {"", ""},
       }) {
    EXPECT_EQ(fix_mixed_script(c.word), c.expected) << c.word;
  }
  EXPECT_EQ(latin_to_cyrillic("abcdefghijklmnopqrstuvwxyz"), "абкдефгхижклмнопкрстуввксйз");
  EXPECT_EQ(latin_to_cyrillic("QWXY 1ё!"), "КВКСЙ 1ё!");
}

}  // namespace
}  // namespace morvane
