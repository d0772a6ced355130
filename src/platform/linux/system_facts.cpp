/*
 * Gathers facts about the system, the user's folders and the desktop language from text files,
 * system calls and environment variables. The parsers work on text alone; LinuxSystemFacts fetches
 * the content through read_text(), which turns an unreadable file into empty text that they treat
 * as a missing entry. Folder lookups try an environment variable first and then fall back in a way
 * that depends on the folder. Nothing is cached, so each query consults its sources again.
 */
#include "platform/linux/system_facts.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "util/ascii.h"
#include "util/files.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

// Calls `line_fn` with each line of the text until it returns true.
template <class F>
void for_each_line(std::string_view text, F line_fn) {
  // A final newline adds no empty line: "a\nb\n" yields "a" and "b". A carriage return stays in
  // the line, which is why the callers trim it.
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line_fn(line)) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

// Removes one pair of surrounding double or single quotes and shell backslash escapes.
std::string unquote(std::string_view v) {
  // The length test keeps a lone quote character from counting as both ends of a pair.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    // The backslash is skipped and the next character taken as it is, so a\"b becomes a"b. A
    // backslash at the very end is kept.
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

std::string read_text(const fs::path& path) {
  Result<std::string> text = read_file_bytes(path);
  return text ? *text : std::string();
}

fs::path xdg_config_home(const EnvLookup& env, const fs::path& home) {
  if (auto dir = absolute_env_path(env, "XDG_CONFIG_HOME")) return *dir;
  return home / ".config";
}

// A user folder: its variable, then user-dirs.dirs, then the usual name in the home folder.
Result<fs::path> user_folder(const EnvLookup& env, const std::string& key,
                             const char* fallback_name) {
  // The home folder is resolved first, so an error there ends the lookup even when the variable is
  // set.
  Result<fs::path> home = home_folder(env);
  if (!home) return home;
  if (auto dir = absolute_env_path(env, key)) return *dir;
  std::string dirs = read_text(xdg_config_home(env, *home) / "user-dirs.dirs");
  if (auto dir = user_dirs_folder(dirs, key, *home)) return *dir;
  return *home / fallback_name;
}

}  // namespace

std::string os_release_pretty_name(std::string_view text) {
  std::string name;
  for_each_line(text, [&](std::string_view line) {
    line = trim_ascii(line, " \t\r");
    // The prefix is 12 characters long; substr clips on shorter lines, so they just fail to match.
    if (line.substr(0, 12) != "PRETTY_NAME=") return false;
    name = unquote(line.substr(12));
    return true;
  });
  return name;
}

// For "MemTotal: 16384 kB" the result is 16384 * 1024 = 16777216. The first MemTotal line ends the
// search even when it cannot be read.
std::optional<uint64_t> meminfo_total_bytes(std::string_view text) {
  std::optional<uint64_t> bytes;
  for_each_line(text, [&](std::string_view line) {
    if (line.substr(0, 9) != "MemTotal:") return false;
    std::string_view rest = trim_ascii(line.substr(9), " \t\r");
    uint64_t kib = 0;
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      kib = kib * 10 + static_cast<uint64_t>(rest[digits] - '0');
      ++digits;
    }
    // Without digits or with a unit other than kB the result stays empty, so no number is returned
    // in a wrong scale.
    if (digits > 0 && trim_ascii(rest.substr(digits), " \t\r") == "kB") bytes = kib * 1024;
    return true;
  });
  return bytes;
}

std::string cpuinfo_model_name(std::string_view text) {
  std::string name;
  for_each_line(text, [&](std::string_view line) {
    // The key is trimmed before the comparison because /proc/cpuinfo puts a tab between name and
    // colon. The entry repeats for each processor, and the first one suffices.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        trim_ascii(line.substr(0, colon), " \t\r") != "model name") {
      return false;
    }
    name = std::string(trim_ascii(line.substr(colon + 1), " \t\r"));
    return true;
  });
  return name;
}

std::optional<fs::path> user_dirs_folder(std::string_view text, std::string_view key,
                                         const fs::path& home) {
  std::optional<fs::path> folder;
  for_each_line(text, [&](std::string_view line) {
    line = trim_ascii(line, " \t\r");
    if (line.empty() || line[0] == '#') return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim_ascii(line.substr(0, eq), " \t\r") != key)
      return false;
    std::string value = unquote(trim_ascii(line.substr(eq + 1), " \t\r"));
    // "$HOME/Music" loses its first 6 characters and becomes "Music" under `home`. No other
    // variable is expanded.
    if (value.rfind("$HOME/", 0) == 0) {
      folder = home / value.substr(6);
    } else if (value == "$HOME") {
      folder = home;
    } else if (!value.empty() && value[0] == '/') {
      folder = fs::path(value);
    }
    // The first line with the key decides. If its value is unusable, the result is empty and
    // user_folder() goes on to the usual name.
    return true;
  });
  return folder;
}

std::string locale_to_language_tag(std::string_view locale) {
  // The encoding and modifier are cut off before the comparison, so "C.UTF-8" also counts as the C
  // locale.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  std::string tag(locale);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

bool is_private_folder(const fs::path& folder) {
  struct stat st {};
  // lstat looks at a link itself rather than its target, so a link fails the folder test. The mask
  // 077 covers group and others: 0700 passes, while 0750 leaves 050 and fails.
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

Result<fs::path> private_runtime_folder(const EnvLookup& env) {
  // A runtime folder that is set but not private is passed over without an error.
  if (auto dir = absolute_env_path(env, "XDG_RUNTIME_DIR"); dir && is_private_folder(*dir)) {
    return *dir;
  }
  fs::path tmp = absolute_env_path(env, "TMPDIR").value_or("/tmp");
  fs::path folder = tmp / ("runtime-" + std::to_string(getuid()));
  // An existing folder is accepted here only for the moment; the check below decides on its owner
  // and rights, which mkdir does not alter.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return err("cannot create " + folder.string() + ": " + std::strerror(errno));
  }
  if (!is_private_folder(folder)) return err(folder.string() + " is not a private folder");
  return folder;
}

LinuxSystemFacts::LinuxSystemFacts(EnvLookup env) : env_(std::move(env)) {}

std::string LinuxSystemFacts::os_name() const {
  std::string name = os_release_pretty_name(read_text("/etc/os-release"));
  // The second path is read only when the first gives no name, and the kernel's own name is the
  // last resort.
  if (name.empty()) name = os_release_pretty_name(read_text("/usr/lib/os-release"));
  if (!name.empty()) return name;
  utsname u{};
  return uname(&u) == 0 ? std::string(u.sysname) : std::string("Linux");
}

std::string LinuxSystemFacts::os_version() const {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string LinuxSystemFacts::processor_name() const {
  return cpuinfo_model_name(read_text("/proc/cpuinfo"));
}

unsigned LinuxSystemFacts::processor_count() const {
  // Counts the processors online now. The fallbacks ensure that the result is at least 1.
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n > 0) return static_cast<unsigned>(n);
  unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? hw : 1;
}

std::optional<uint64_t> LinuxSystemFacts::total_memory_bytes() const {
  return meminfo_total_bytes(read_text("/proc/meminfo"));
}

Result<fs::path> LinuxSystemFacts::known_folder(KnownFolder folder) const {
  switch (folder) {
    case KnownFolder::Data: {
      if (auto dir = absolute_env_path(env_, "XDG_DATA_HOME")) return *dir;
      Result<fs::path> home = home_folder(env_);
      // Unlike in user_folder(), the home folder matters here only once the variable gave no path.
      if (!home) return home;
      return *home / ".local" / "share";
    }
    case KnownFolder::Downloads:
      return user_folder(env_, "XDG_DOWNLOAD_DIR", "Downloads");
    case KnownFolder::Documents:
      return user_folder(env_, "XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::Videos:
      return user_folder(env_, "XDG_VIDEOS_DIR", "Videos");
    case KnownFolder::Cache: {
      if (auto dir = absolute_env_path(env_, "XDG_CACHE_HOME")) return *dir;
      Result<fs::path> home = home_folder(env_);
      if (!home) return home;
      return *home / ".cache";
    }
    case KnownFolder::Runtime:
      return private_runtime_folder(env_);
  }
  return err("unknown folder");
}

std::string LinuxSystemFacts::ui_language() const {
  std::string locale;
  // The first variable that is not empty wins, even if it names the C locale: LC_ALL=C hides
  // LANG=ru_RU.UTF-8 and the result is "".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto v = env_(name); v && !v->empty()) {
      locale = *v;
      break;
    }
  }
  std::string tag = locale_to_language_tag(locale);
  if (tag.empty()) return "";
  // LANGUAGE lists the preferred message languages; it counts only outside the C locale.
  if (auto list = env_("LANGUAGE"); list && !list->empty()) {
    // Only the first entry counts: "de_AT:de:en" gives "de-AT". If it yields no tag, the one from
    // the locale is used.
    std::string first = locale_to_language_tag(list->substr(0, list->find(':')));
    if (!first.empty()) return first;
  }
  return tag;
}

}  // namespace morvane::linux_os
