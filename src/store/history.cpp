/*
 * Edits the in-memory history, newest entry first, and after each change queues the whole list for
 * writing, so a return does not mean the file is on disk yet.
 */
#include "store/history.h"

#include <algorithm>

namespace morvane {

void add_history_entry(DataStore& store, std::string text, float seconds) {
  if (!store.settings.save_history || store.settings.private_mode) return;
  Entry entry;
  entry.date = store.clock->unix_seconds();
  entry.text = std::move(text);
  entry.seconds = seconds;
  entry.source = "dictation";
  push_history_entry(store, std::move(entry));
}

void push_history_entry(DataStore& store, Entry entry) {
  store.history.insert(store.history.begin(), std::move(entry));
  // Insertion is at the front, so the resize cuts the oldest: the 2001st entry goes.
  if (store.history.size() > kHistoryLimit) store.history.resize(kHistoryLimit);
  save_history_file(store);
}

bool delete_entry(DataStore& store, int64_t date, std::string_view text) {
  // Dates are whole seconds and two entries can share one, so the text must match too.
  auto it = std::find_if(store.history.begin(), store.history.end(),
                         [&](const Entry& e) { return e.date == date && e.text == text; });
  if (it == store.history.end()) return false;
  store.history.erase(it);
  save_history_file(store);
  return true;
}

void clear_history(DataStore& store) {
  store.history.clear();
  save_history_file(store);
}

std::vector<Entry> get_history(const DataStore& store) {
  return store.history;
}

}  // namespace morvane
