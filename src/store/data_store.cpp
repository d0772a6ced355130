#include "store/data_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include "util/files.h"
#include "util/i18n.h"
#include "util/json_read.h"
#include "util/log.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// A file the user made read-only: no write permission for anyone, or none for this process.
// The mode bits are checked as well because the superuser may write any file.
// The text a failed save shows the user.
Err save_failed(const std::string& reason) {
  return err(t_format("Не удалось сохранить: {}", {reason}));
}

bool is_read_only(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  // A folder on a file system mounted read-only is no choice of the user's: the write is tried
  // and fails, so the failure is reported.
  return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

}  // namespace

// "<name>.bad-<local time %Y%m%d-%H%M%S>", with a counter when that name is taken already.
fs::path aside_path_for(const fs::path& file, WallTime when) {
  std::time_t now = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  fs::path base = file;
  base += ".bad-";
  base += stamp;
  fs::path candidate = base;
  std::error_code ec;
  for (int n = 2; fs::exists(candidate, ec); ++n) {
    candidate = base;
    candidate += "-" + std::to_string(n);
  }
  return candidate;
}

// Copies a file that did not load to its aside name before it is overwritten; anything that is
// not a regular file (a folder, a pipe, a link to a device) cannot be copied and is moved there
// instead. True when it is kept or there is nothing left to keep.
bool keep_aside(const fs::path& file, const fs::path& aside) {
  std::error_code ec;
  if (!fs::exists(file, ec) && !ec) return true;
  if (fs::is_regular_file(file, ec)) {
    fs::copy_file(file, aside, fs::copy_options::none, ec);
  } else {
    fs::rename(file, aside, ec);
  }
  std::string name = file.filename().string();
  if (ec) {
    log_line("data: " + name + " did not load and cannot be kept aside (" + ec.message() +
             "); not overwritten");
    return false;
  }
  log_line("data: " + name + " did not load; kept as " + aside.filename().string());
  return true;
}

// Replaces a data file whole. A read-only file keeps its content: the user made it so, and the
// rename would replace it regardless, so it is left alone.
Status replace_file(const fs::path& path, const std::string& text) {
  if (is_read_only(path)) return {};
  Status written = write_file_atomic(path, text);
  if (written) return {};
  log_line("data: " + path.filename().string() + " not saved: " + written.error());
  return save_failed(written.error());
}

Err not_kept_aside(const fs::path& path) {
  return save_failed(path.filename().string() + " did not load and cannot be kept aside");
}

// Far above any file the program writes; a longer one is rejected instead of filling memory.
constexpr size_t kMaxDataFileBytes = size_t{256} << 20;

std::optional<Json> read_data_file(const fs::path& path, bool& rejected, JsonReadOptions options) {
  rejected = false;
  std::error_code ec;
  if (!fs::exists(path, ec) && !ec) return std::nullopt;
  Result<std::string> bytes = read_file_bytes(path, kMaxDataFileBytes);
  Result<Json> parsed = bytes ? parse_json(*bytes, options) : Result<Json>(err(bytes.error()));
  if (!parsed) {
    rejected = true;
    return std::nullopt;
  }
  return std::move(parsed).value();
}

namespace {

template <class T, class Decode>
std::vector<T> load_list(DataStore& store, std::string_view name, Decode decode, bool& rejected) {
  std::optional<Json> value = read_data_file(store.data_dir / name, rejected);
  if (!value) return {};
  Result<std::vector<T>> list = decode(*value, KeyOrder::as_written);
  if (!list) {
    rejected = true;
    return {};
  }
  return std::move(list).value();
}

void note_rejected(DataStore& store, std::string_view name, bool rejected) {
  if (rejected) store.rejected_files.insert(std::string(name));
}

// Replaces one data file whole; a file that did not load at start is kept aside first.
Status write_data_file(DataStore& store, std::string_view name, const std::string& text) {
  fs::path path = store.data_dir / name;
  auto rejected = store.rejected_files.find(std::string(name));
  if (rejected != store.rejected_files.end()) {
    if (!keep_aside(path, aside_path_for(path, store.clock->wall_now()))) {
      return not_kept_aside(path);
    }
    store.rejected_files.erase(rejected);
  }
  return replace_file(path, text);
}

}  // namespace

Result<fs::path> user_data_dir(const SystemFacts& facts) {
  Result<fs::path> data = facts.known_folder(KnownFolder::Data);
  if (!data) return err(data.error());
  return *data / kDataFolderName;
}

DataStore load_data_files(const fs::path& data_dir, Clock& clock) {
  (void)make_private_folder(data_dir);  // a failure shows as failed reads and saves
  // Nothing writes into the folder before the load returns, so a temporary there is one that a
  // process ended mid-write left behind.
  if (size_t removed = remove_stale_temporaries(data_dir); removed > 0) {
    log_line("data: removed " + std::to_string(removed) +
             " temporary files of an interrupted write");
  }
  DataStore store;
  store.data_dir = data_dir;
  store.clock = &clock;

  bool rejected = false;
  std::optional<Json> settings = read_data_file(data_dir / kSettingsFile, rejected);
  if (settings) {
    Result<Settings> s = decode_settings(*settings, KeyOrder::as_written);
    if (s) store.settings = std::move(s).value();
    rejected = !s;
  }
  note_rejected(store, kSettingsFile, rejected);

  store.history = load_list<Entry>(store, kHistoryFile, decode_entries, rejected);
  store.history_writer->keep_aside_pending = rejected;
  store.dictionary = load_list<Replacement>(store, kDictionaryFile, decode_replacements, rejected);
  note_rejected(store, kDictionaryFile, rejected);
  store.snippets = load_list<Snippet>(store, kSnippetsFile, decode_snippets, rejected);
  note_rejected(store, kSnippetsFile, rejected);
  store.app_rules = load_list<AppRule>(store, kAppRulesFile, decode_app_rules, rejected);
  note_rejected(store, kAppRulesFile, rejected);

  if (store.settings.theme == "sunset") store.settings.theme = "graphite";
  prune_history(store);
  return store;
}

Status save_settings_file(DataStore& store) {
  return write_data_file(store, kSettingsFile, settings_file_text(store.settings));
}

Status save_dictionary_file(DataStore& store) {
  return write_data_file(store, kDictionaryFile,
                         replacements_json_text(store.dictionary, JsonStyle::pretty));
}

Status save_snippets_file(DataStore& store) {
  return write_data_file(store, kSnippetsFile,
                         snippets_json_text(store.snippets, JsonStyle::pretty));
}

Status save_app_rules_file(DataStore& store) {
  return write_data_file(store, kAppRulesFile,
                         app_rules_json_text(store.app_rules, JsonStyle::pretty));
}

void save_history_file(DataStore& store) {
  std::string text = entries_json_text(store.history, JsonStyle::compact);
  std::shared_ptr<HistoryWriter> writer = store.history_writer;
  uint64_t generation = ++writer->save_counter;
  fs::path path = store.data_dir / kHistoryFile;
  WallTime when = store.clock->wall_now();
  // The job holds the writer by address: the writer owns the queue, which runs every job
  // before it goes away.
  HistoryWriter* w = writer.get();
  writer->queue.post([w, path, text = std::move(text), generation, when] {
    write_history_if_latest(*w, path, text, generation, when);
  });
}

void write_history_if_latest(HistoryWriter& writer, const fs::path& path, const std::string& text,
                             uint64_t generation, WallTime saved_at) {
  std::lock_guard lock(writer.write_mu);
  if (writer.save_counter.load() != generation) return;  // a newer save is on its way
  if (writer.keep_aside_pending) {
    if (!keep_aside(path, aside_path_for(path, saved_at))) {
      writer.last_error = not_kept_aside(path).text;
      return;
    }
    writer.keep_aside_pending = false;
  }
  Status written = replace_file(path, text);
  writer.last_error = written ? std::string() : written.error();
}

void wait_for_history_writes(const DataStore& store) {
  store.history_writer->queue.wait_idle();
}

Status wait_for_history_save(HistoryWriter& writer) {
  writer.queue.wait_idle();
  std::lock_guard lock(writer.write_mu);
  if (writer.last_error.empty()) return {};
  return err(writer.last_error);
}

void prune_history(DataStore& store) {
  uint32_t days = store.settings.retention_days;
  if (days == 0) return;
  int64_t cutoff = store.clock->unix_seconds() - static_cast<int64_t>(days) * 86400;
  size_t before = store.history.size();
  retain_history_since(store.history, cutoff);
  if (store.history.size() != before) save_history_file(store);
}

void retain_history_since(std::vector<Entry>& history, int64_t cutoff) {
  std::erase_if(history, [cutoff](const Entry& e) { return e.date < cutoff; });
}

}  // namespace morvane
