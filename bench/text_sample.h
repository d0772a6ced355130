// The sample the text chain is measured on, shared by text_bench and text_floor.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// About 10,000 words of recogniser-like text: noise tags, doubled spaces, spaces before marks
// and many words whose ё was written as е.
inline std::string dictated_sample_text() {
  const char* sentences[] = {
      "[музыка] еще один черный кот шел по льду ,  и все смотрели на него . ",
      "Мы еще раз проверили отчет и нашли ошибку в счете , которую никто не заметил ! ",
      "Он принес елку , зажег огни и сказал , что зеленый цвет ему идет . ",
      "Завтра утром я пойду в лес за грибами , если погода будет хорошей ? ",
      "Текст (аплодисменты) продолжается ,  а вечер идет своим чередом … ",
  };
  std::string text;
  size_t words = 0, i = 0;
  while (words < 10'000) {
    std::string_view s = sentences[i++ % 5];
    text += s;
    for (size_t p = 0; p < s.size(); ++p) words += s[p] != ' ' && (p == 0 || s[p - 1] == ' ');
  }
  return text;
}

}  // namespace morvane
