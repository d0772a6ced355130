// Reading history.json at start in one streaming pass. The program keeps at most kHistoryLimit
// entries, but a file brought from elsewhere may hold far more: every entry is still checked (a
// file with one bad entry is refused whole, as any data file), only the newest ones are kept, and
// of the rest only the figures the home page shows are counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <vector>

#include "store/records.h"
#include "util/result.h"

namespace morvane {

// What the home page counts of a set of history entries: the words and the recorded seconds of
// the dictations and notes, their words per local day, and the date of the oldest entry.
struct HistoryFigures {
  uint64_t entries = 0;  // every entry, counted or not
  uint64_t words = 0;
  double seconds = 0;
  std::map<int64_t, uint64_t> words_by_day;  // local midnight (Unix seconds) -> words
  int64_t oldest_date = std::numeric_limits<int64_t>::max();

  void add(const Entry& entry);
  bool operator==(const HistoryFigures& other) const;

 private:
  // The local day of the last entry added, [start, end): the lists run in date order, so most
  // entries fall in the day before them and need no time-zone lookup.
  int64_t day_begin_ = 0, day_end_ = 0;
};

// The local midnight (Unix seconds) that starts the day of `date`.
int64_t local_day_start(int64_t date);

struct HistoryRead {
  std::vector<Entry> kept;   // in file order (newest first), at most the limit
  HistoryFigures past_kept;  // the entries after the kept ones
  bool pruned = false;       // entries older than the cutoff were left out
};

// Streams the history file: keeps the first `keep` entries dated at or after `cutoff` (Unix
// seconds), counts the figures of the later ones and leaves out the older ones. Refuses what the
// data files' reading refuses (not a regular file, longer than `max_bytes`, a byte-order mark, a
// NUL byte, not strict JSON, nested too deep, an entry field written twice, an entry that does not
// decode); the error names why.
Result<HistoryRead> read_history_file(const std::filesystem::path& path, size_t keep,
                                      int64_t cutoff, size_t max_bytes);

}  // namespace morvane
