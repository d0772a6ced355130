#include "text/app_targets.h"

#include <mutex>

#include "text/sound_alike.h"
#include "util/unicode.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// How closely a candidate's sound key matches the spoken key: lower is better, none is no
// match. An empty candidate key (a window whose executable could not be read) is no candidate:
// it would be a prefix of every key and win over real matches.
std::optional<size_t> score_candidate(std::string_view candidate, const std::string& key) {
  std::string ck = phonetic_key(candidate);
  if (ck.empty()) return std::nullopt;
  if (ck == key) return 0;
  if (ck.starts_with(key) || key.starts_with(ck)) return 1;
  if (count_scalars(key) >= 4 && ck.find(key) != std::string::npos) return 2;
  size_t length = count_scalars(ck);
  if (length >= 4) {
    size_t d = edit_distance(ck, key);
    if (d <= (length >= 7 ? 2u : 1u)) return 2 + d;
  }
  return std::nullopt;
}

// Walks the entries in order; an entry becomes the best only with a strictly lower score, so
// the earlier entry wins a tie. `candidates` lists the texts of one entry.
template <class Entry, class Candidates>
std::optional<Entry> best_match(std::string_view spoken, const std::vector<Entry>& entries,
                                Candidates candidates) {
  std::string key = phonetic_key(spoken);
  if (count_scalars(key) < 2) return std::nullopt;
  const Entry* best = nullptr;
  size_t best_score = 0;
  for (const Entry& entry : entries) {
    for (const std::string& text : candidates(entry)) {
      std::optional<size_t> score = score_candidate(text, key);
      if (score && (!best || *score < best_score)) {
        best = &entry;
        best_score = *score;
      }
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

// The executable name without its ".exe" (every trailing repetition).
std::string exe_stem(std::string_view exe) {
  while (exe.ends_with(".exe")) exe.remove_suffix(4);
  return std::string(exe);
}

bool skipped_shortcut(const std::string& stem) {
  std::string lower = to_lower(stem);
  for (std::string_view word : {"uninstall", "удал", "readme", "help"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

AppTarget new_app_target(std::string_view name, const std::vector<std::string>& aliases,
                         std::string_view launch) {
  return {std::string(name), aliases, std::string(launch)};
}

std::vector<AppTarget> builtin_targets() {
  return {
      new_app_target("Блокнот", {"блокнот", "notepad"}, "notepad.exe"),
      new_app_target("Калькулятор", {"калькулятор", "calculator"}, "calc.exe"),
      new_app_target("Проводник", {"проводник", "файлы", "explorer"}, "explorer.exe"),
      new_app_target("Параметры", {"параметры", "настройки", "settings"}, "ms-settings:"),
      new_app_target("Диспетчер задач", {"диспетчер задач", "task manager"}, "taskmgr.exe"),
      new_app_target("Paint", {"paint", "пейнт", "паинт"}, "mspaint.exe"),
      new_app_target("Терминал", {"терминал", "командная строка", "terminal"}, "wt.exe"),
  };
}

void scan_start_menu_shortcuts(const fs::path& folder, std::vector<AppTarget>& list, int depth) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path path = it->path();
    std::error_code attr_ec;
    bool is_folder = fs::is_directory(fs::status(path, attr_ec));
    bool readable = !attr_ec;
    bool is_link = fs::is_symlink(fs::symlink_status(path, attr_ec));
    if (readable && is_folder && !is_link && depth <= 2) {
      scan_start_menu_shortcuts(path, list, depth + 1);
      continue;
    }
    if (to_lower(path.extension().string()) != ".lnk") continue;
    std::string stem = path.stem().string();
    if (skipped_shortcut(stem)) continue;
    list.push_back(new_app_target(stem, {stem}, path.string()));
  }
}

std::vector<AppTarget> build_app_targets(const std::vector<fs::path>& folders) {
  std::vector<AppTarget> list = builtin_targets();
  for (const fs::path& folder : folders) scan_start_menu_shortcuts(folder, list, 0);
  return list;
}

const std::vector<AppTarget>& builtin_app_targets(AppWindows& windows) {
  static std::once_flag once;
  static std::vector<AppTarget> targets;
  std::call_once(once, [&] { targets = build_app_targets(windows.shortcut_folders()); });
  return targets;
}

std::optional<AppWindow> match_running_app(std::string_view spoken,
                                           const std::vector<AppWindow>& windows) {
  return best_match(spoken, windows, [](const AppWindow& w) {
    return std::vector<std::string>{w.name, exe_stem(w.exe)};
  });
}

std::optional<AppTarget> match_installed_app(std::string_view spoken,
                                             const std::vector<AppTarget>& targets) {
  return best_match(spoken, targets, [](const AppTarget& t) -> const std::vector<std::string>& {
    return t.aliases;
  });
}

}  // namespace morvane
