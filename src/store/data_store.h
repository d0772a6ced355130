// All user data of the running program and its five files in the data folder.
//
// Thread-safety: the DataStore lives behind the main lock. Every function here that takes a
// DataStore expects the caller to hold that lock (or the store not to be shared yet, as during
// the load). The history file is the one written off the lock: save_history_file serialises the
// list and hands the text to a short-lived writer thread, and of several pending saves only the
// newest reaches the disk.
//
// Files are replaced whole through a temporary file and a rename. A file that exists but does not
// load leaves the defaults (or an empty list) in memory and is copied aside as
// "<name>.bad-<local time>" before the first save overwrites it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/system_facts.h"
#include "store/app_rule.h"
#include "store/records.h"
#include "store/settings.h"
#include "util/clock.h"
#include "util/json_read.h"
#include "util/result.h"
#include "util/serial_queue.h"

namespace morvane {

inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kHistoryFile = "history.json";
inline constexpr std::string_view kDictionaryFile = "dictionary.json";
inline constexpr std::string_view kSnippetsFile = "snippets.json";
inline constexpr std::string_view kAppRulesFile = "app-rules.json";

// The history writer of one data folder: saves are written in order on its own thread, and a
// save that a newer one follows is skipped.
struct HistoryWriter {
  std::atomic<uint64_t> save_counter{0};  // generation of the newest save taken
  std::mutex write_mu;              // the history writer lock; never taken under the main lock
  bool keep_aside_pending = false;  // under write_mu: the file on disk did not load
  std::string last_error;  // under write_mu: why the newest write failed, "" after a success
  SerialQueue queue{"history writer"};
};

struct DataStore {
  std::filesystem::path data_dir;
  Settings settings;
  std::vector<Entry> history;  // newest first
  std::vector<Replacement> dictionary;
  std::vector<Snippet> snippets;
  std::vector<AppRule> app_rules;

  // Dates of new history entries, retention and the names of kept-aside files.
  Clock* clock = &system_clock_instance();
  // Files other than history.json that exist but did not load, not yet copied aside.
  std::set<std::string> rejected_files;
  std::shared_ptr<HistoryWriter> history_writer = std::make_shared<HistoryWriter>();
};

// The per-user data folder: the system's application-data folder joined with the program's
// identifier.
inline constexpr std::string_view kDataFolderName = "app.morvane.desktop";
Result<std::filesystem::path> user_data_dir(const SystemFacts& facts);

// Creates the folder and reads the five files; a missing or rejected file gives the defaults or
// an empty list. Never fails. Writes nothing but a pruned history.
DataStore load_data_files(const std::filesystem::path& data_dir,
                          Clock& clock = system_clock_instance());

// The pieces every data file of the program is read and written with, also for the files other
// subsystems keep in the data folder.
// Reads a data file as strict JSON. nullopt when it is missing (nothing to keep) or when it is
// rejected (unreadable, too long, not a regular file, not strict JSON), in which case `rejected`
// is set.
std::optional<Json> read_data_file(const std::filesystem::path& path, bool& rejected,
                                   JsonReadOptions options = kUserFileReading);
// "<name>.bad-<local time %Y%m%d-%H%M%S>", with a counter when that name is taken already.
std::filesystem::path aside_path_for(const std::filesystem::path& file, WallTime when);
// Copies a file that did not load to `aside` (moves it there when it is not a regular file) and
// logs it. True when it is kept or there is nothing to keep; false leaves the file alone and means
// it must not be overwritten.
bool keep_aside(const std::filesystem::path& file, const std::filesystem::path& aside);
// The failure of a save that would overwrite a file which did not load and cannot be kept aside.
Err not_kept_aside(const std::filesystem::path& path);
// Replaces a data file whole through a temporary file and a rename; a read-only file is left
// alone (that is no failure). A failed write is logged and answered with the user's text
// "Не удалось сохранить: …"; the file keeps its old content.
Status replace_file(const std::filesystem::path& path, const std::string& text);

// Write one field to its file (pretty form). On a failure the change stays in memory, which
// remains the record of the running program, and the next save of the file writes it whole
// again; the error goes back to the caller to show.
Status save_settings_file(DataStore& store);
Status save_dictionary_file(DataStore& store);
Status save_snippets_file(DataStore& store);
Status save_app_rules_file(DataStore& store);

// Serialises the history (compact form) and queues it for the writer; returns at once.
void save_history_file(DataStore& store);
// A writer job: writes the text only when no newer save has been taken since.
// `saved_at` names the kept-aside copy when the file on disk did not load.
void write_history_if_latest(HistoryWriter& writer, const std::filesystem::path& path,
                             const std::string& text, uint64_t generation, WallTime saved_at);
// Blocks until every save queued for this store has been written (or skipped).
void wait_for_history_writes(const DataStore& store);
// Blocks until every save queued so far has been written (or skipped) and answers how the newest
// write went. Takes the history writer lock: never call it with the main lock held.
Status wait_for_history_save(HistoryWriter& writer);

// Drops history entries older than `retention_days` (0 keeps everything); saves the history only
// when something was dropped.
void prune_history(DataStore& store);
// Keeps the entries whose date is at or after the cutoff (Unix seconds), in their order.
void retain_history_since(std::vector<Entry>& history, int64_t cutoff);

}  // namespace morvane
