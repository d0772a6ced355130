#include "text/app_targets.h"

#include <algorithm>

#include "text/sound_alike.h"
#include "util/unicode.h"

namespace morvane {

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

struct StandardApp {
  std::string_view name;
  std::vector<std::string> aliases;
  std::string_view category;  // the menu category of the application that opens it
};

const std::vector<StandardApp>& standard_apps() {
  static const std::vector<StandardApp> apps = {
      {"Текстовый редактор",
       {"текстовый редактор", "text editor", "блокнот", "notepad"},
       "TextEditor"},
      {"Калькулятор", {"калькулятор", "calculator"}, "Calculator"},
      {"Файлы", {"файлы", "files", "проводник", "explorer"}, "FileManager"},
      {"Параметры", {"параметры", "настройки", "settings"}, "Settings"},
      {"Системный монитор",
       {"системный монитор", "system monitor", "диспетчер задач", "task manager"},
       "Monitor"},
      {"Графический редактор",
       {"графический редактор", "paint", "пейнт", "паинт"},
       "RasterGraphics"},
      {"Терминал", {"терминал", "командная строка", "terminal"}, "TerminalEmulator"},
  };
  return apps;
}

bool skipped_entry(const std::string& name) {
  std::string lower = to_lower(name);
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

std::vector<AppTarget> builtin_targets(const std::vector<InstalledApp>& apps) {
  std::vector<AppTarget> list;
  for (const StandardApp& standard : standard_apps()) {
    auto app = std::find_if(apps.begin(), apps.end(), [&](const InstalledApp& a) {
      return std::find(a.categories.begin(), a.categories.end(), standard.category) !=
             a.categories.end();
    });
    if (app != apps.end()) list.push_back(new_app_target(standard.name, standard.aliases, app->id));
  }
  return list;
}

std::vector<AppTarget> build_app_targets(const std::vector<InstalledApp>& apps) {
  std::vector<AppTarget> list = builtin_targets(apps);
  for (const InstalledApp& app : apps) {
    if (skipped_entry(app.name)) continue;
    std::vector<std::string> aliases = {app.name};
    for (const std::string& other : app.other_names) {
      if (std::find(aliases.begin(), aliases.end(), other) == aliases.end()) {
        aliases.push_back(other);
      }
    }
    list.push_back(new_app_target(app.name, aliases, app.id));
  }
  return list;
}

std::optional<AppWindow> match_running_app(std::string_view spoken,
                                           const std::vector<AppWindow>& windows) {
  return best_match(spoken, windows, [](const AppWindow& w) {
    return std::vector<std::string>{w.name, w.exe};
  });
}

std::optional<AppTarget> match_installed_app(std::string_view spoken,
                                             const std::vector<AppTarget>& targets) {
  return best_match(spoken, targets, [](const AppTarget& t) -> const std::vector<std::string>& {
    return t.aliases;
  });
}

}  // namespace morvane
