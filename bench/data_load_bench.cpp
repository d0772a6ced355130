// Reading the history at start: the JSON reader alone and the whole data folder load, for lists
// of growing length. Both should grow linearly with the number of entries. The load keeps the
// newest kHistoryLimit entries of a longer list (bench/start-history times the whole start, with
// its peak memory).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/data_store.h"
#include "store/history.h"
#include "store/records.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/json_read.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A history of `count` dictated entries as the program writes it.
std::string history_text(int64_t count) {
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    Entry e;
    e.date = 1'700'000'000 + i;
    e.text = "Запись номер " + std::to_string(i) + ": мы проверили отчёт и нашли ошибку.";
    e.seconds = 4.5f;
    entries.push_back(std::move(e));
  }
  return entries_json_text(entries, JsonStyle::pretty);
}

void BM_ParseHistory(benchmark::State& state) {
  const std::string text = history_text(state.range(0));
  for (auto _ : state) {
    auto parsed = parse_json(text, kUserFileReading);
    if (!parsed) state.SkipWithError(parsed.error().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseHistory)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The whole start-up load of a data folder whose only file is a history of range(0) entries.
void BM_LoadDataFolder(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("data-load-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  if (state.range(0) > 0) {
    if (!write_file_atomic(dir / "history.json", history_text(state.range(0)))) {
      state.SkipWithError("cannot write the history");
    }
  }
  FakeClock clock;
  const auto kept = std::min<int64_t>(state.range(0), kHistoryLimit);
  for (auto _ : state) {
    DataStore store = load_data_files(dir, clock);
    if (static_cast<int64_t>(store.history.size()) != kept) {
      state.SkipWithError("the history did not load");
    }
    benchmark::DoNotOptimize(store);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_LoadDataFolder)->Arg(0)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane
