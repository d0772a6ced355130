// Clean-up, punctuation and ё restoration of a 10,000-word dictated text.
#include <benchmark/benchmark.h>

#include <string>

#include "text/punctuation.h"
#include "text/transcript.h"
#include "text/yo.h"
#include "text_sample.h"

namespace morvane {
namespace {

void BM_CleanPunctuateYo(benchmark::State& state) {
  const std::string text = dictated_sample_text();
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
