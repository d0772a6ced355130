// The history operations: adding a dictation, pushing a prepared entry, deleting one entry and
// clearing the list. Every function expects the caller to hold the main lock; none sends an
// event (the callers send "history-changed" where they need to).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/data_store.h"
#include "store/records.h"

namespace morvane {

// The list keeps at most this many entries after an insertion; the oldest are dropped.
inline constexpr size_t kHistoryLimit = 2000;

// A finished dictation, dated now; nothing at all when `save_history` is off or `private_mode`
// is on.
void add_history_entry(DataStore& store, std::string text, float seconds);
// Inserts a prepared entry at the front whatever the settings say, and saves.
void push_history_entry(DataStore& store, Entry entry);
// Removes the newest entry with this date and exactly this text; saves only then. True when one
// was removed.
bool delete_entry(DataStore& store, int64_t date, std::string_view text);
// Empties the list and saves it (an empty array).
void clear_history(DataStore& store);
// A copy of the list, newest first.
std::vector<Entry> get_history(const DataStore& store);

}  // namespace morvane
