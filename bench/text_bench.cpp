// Clean-up, punctuation and ё restoration of a 10,000-word dictated text.
#include <benchmark/benchmark.h>

#include <string>

#include "text/punctuation.h"
#include "text/transcript.h"
#include "text/yo.h"

namespace morvane {
namespace {

// About 10,000 words of recogniser-like text: noise tags, doubled spaces, spaces before marks
// and many words whose ё was written as е.
std::string sample_text() {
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

void BM_CleanPunctuateYo(benchmark::State& state) {
  const std::string text = sample_text();
  benchmark::DoNotOptimize(restore_yo("еще"));  // the ё dictionary is built once, outside the loop
  for (auto _ : state) {
    std::string out = restore_yo(normalize_punctuation(clean_transcript(text)));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// A fixed number of runs, so that the whole process can also be timed against another build.
BENCHMARK(BM_CleanPunctuateYo)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_LoadYoDictionary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(load_yo_dictionary());
}
BENCHMARK(BM_LoadYoDictionary)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane
