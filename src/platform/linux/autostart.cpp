/*
 * Turns an app's name, program path and arguments into desktop entry text, and keeps that text as
 * a file in one folder. Enabling passes each command word through quoting and percent doubling,
 * then escapes the joined value once more before writing it. The state query reads the file back
 * with a small line parser instead of remembering anything, so changes made by the desktop are
 * seen. Enabling, disabling and the query derive their two candidate paths from the same constant
 * fields, so they agree on which files matter.
 */
#include "platform/linux/autostart.h"

#include <cerrno>
#include <fstream>

#include "util/files.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

bool has_control(std::string_view s) {
  // Unsigned, because bytes of UTF-8 text above 0x7f would be negative in a signed char and count
  // as control characters.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Quotes a word of the Exec key where it holds a reserved character.
std::string quote_exec_word(std::string_view word) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  // An empty word is quoted too, as "", or the argument would vanish from the command line.
  if (!word.empty() && word.find_first_of(kReserved) == std::string_view::npos) {
    out = word;
  } else {
    out = "\"";
    for (char c : word) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  // Field codes start with "%"; a literal one is doubled.
  std::string escaped;
  // Runs over quoted and unquoted words alike, since "%" alone does not cause quoting: 100%
  // becomes 100%%.
  for (char c : out) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

// The string-value escape applied to the whole value: a backslash is written twice.
std::string escape_string_value(std::string_view value) {
  // Line breaks need no escape here because both callers reject control characters first.
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

// True when a "key=value" line of the [Desktop Entry] group has the value.
bool entry_says(std::string_view text, std::string_view key, std::string_view value) {
  bool in_entry = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    // Going one past the end stops the loop after a last line that has no newline.
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty() && line[0] == '[') {
      // Keys of other groups must not count, so each header switches matching on or off.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    size_t eq = line.find('=');
    if (!in_entry || eq == std::string_view::npos) continue;
    std::string_view k = line.substr(0, eq);
    std::string_view v = line.substr(eq + 1);
    while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    // A commented line such as "#Hidden=true" does not match, as its key includes the "#".
    if (k == key && v == value) return true;
  }
  return false;
}

}  // namespace

Result<std::string> desktop_exec_value(const std::vector<std::string>& command) {
  std::string value;
  for (const std::string& word : command) {
    if (has_control(word)) return err("a control character in the autostart command");
    if (!value.empty()) value += ' ';
    value += quote_exec_word(word);
  }
  // Comes after quoting so that the quoting backslashes are doubled as well: the word a$b becomes
  // "a\$b" and then "a\\$b".
  return escape_string_value(value);
}

Result<std::string> desktop_entry_text(const AutostartEntry& entry) {
  if (has_control(entry.name)) return err("a control character in the autostart name");
  std::vector<std::string> command{entry.executable.string()};
  command.insert(command.end(), entry.args.begin(), entry.args.end());
  Result<std::string> exec = desktop_exec_value(command);
  if (!exec) return exec;
  return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + escape_string_value(entry.name) +
         "\nExec=" + *exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::string desktop_file_name(std::string_view app_id) {
  if (app_id.ends_with(".desktop")) return std::string(app_id);
  return std::string(app_id) + ".desktop";
}

Result<fs::path> autostart_folder(const EnvLookup& env) {
  if (auto dir = absolute_env_path(env, "XDG_CONFIG_HOME")) return *dir / "autostart";
  Result<fs::path> home = home_folder(env);
  if (!home) return home;
  return *home / ".config" / "autostart";
}

LinuxAutostart::LinuxAutostart(AutostartEntry entry, fs::path folder)
    : entry_(std::move(entry)), folder_(std::move(folder)) {}

fs::path LinuxAutostart::file() const {
  return folder_ / desktop_file_name(entry_.app_id);
}

fs::path LinuxAutostart::earlier_file() const {
  // Differs from file() only when the app id already ends in ".desktop": x.desktop gives
  // x.desktop.desktop here.
  return folder_ / (entry_.app_id + ".desktop");
}

Status LinuxAutostart::enable() {
  if (entry_.executable.empty() || entry_.executable.is_relative()) {
    return err("the program's path is unknown");
  }
  Result<std::string> text = desktop_entry_text(entry_);
  if (!text) return err(text.error());
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return err("cannot create " + folder_.string() + ": " + ec.message());
  if (Status written = write_file_atomic(file(), *text); !written) return written;
  // The old entry goes only after the new one is written, so a failed write leaves it in place.
  // Without the comparison, equal paths would delete the file just written.
  if (earlier_file() != file()) fs::remove(earlier_file(), ec);
  return {};
}

Status LinuxAutostart::disable() {
  // Removing a file that does not exist is no error, so equal paths or a repeated call still
  // succeed.
  for (const fs::path& entry : {file(), earlier_file()}) {
    std::error_code ec;
    fs::remove(entry, ec);
    if (ec) return err("cannot remove " + entry.string() + ": " + ec.message());
  }
  return {};
}

Result<bool> LinuxAutostart::is_enabled() {
  std::error_code ec;
  fs::path entry = file();
  // Falls back only when the file is known to be absent. After a failed lookup the path stays, and
  // the next check reports the error for it.
  if (!fs::exists(entry, ec) && !ec) entry = earlier_file();
  if (!fs::exists(entry, ec)) {
    if (ec) return err("cannot look at " + entry.string() + ": " + ec.message());
    return false;
  }
  Result<std::string> text = read_file_bytes(entry);
  if (!text) return err(text.error());
  return !entry_says(*text, "Hidden", "true") &&
         !entry_says(*text, "X-GNOME-Autostart-enabled", "false");
}

}  // namespace morvane::linux_os
