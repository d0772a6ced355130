/*
 * Parses desktop entry text into a DesktopEntry and turns its command into an argument vector.
 * Parsing goes line by line: trim, track the current group, split at the equals sign, then let
 * apply_key unescape and store the value. The command stays one string until exec_arguments splits
 * it by its quotes and then expands the field codes of each argument. Splitting comes first, so a
 * name or path with spaces put in by a code stays within one argument.
 */
#include "platform/linux/desktop_entry.h"

#include <optional>

#include "util/unicode.h"

namespace morvane::linux_os {

namespace {

// The carriage return is in the set so that files with CRLF line ends parse alike. A line of
// blanks gives an empty view.
std::string_view trim(std::string_view s) {
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

// The escapes of a string value: \s \n \t \r \\ (others are kept as written).
std::string unescape_value(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char c = value[++i];
    switch (c) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += '\\';
        out += c;
    }
  }
  return out;
}

std::vector<std::string> split_list(std::string_view value) {
  std::vector<std::string> items;
  size_t start = 0;
  // Empty items are dropped: "Audio;Video;" gives two, since the last turn starts at 12, the end
  // of the text, finds nothing and moves start to 13, which ends the loop.
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    if (end > start) items.emplace_back(value.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// A name in one of the languages the voice commands are spoken in.
bool is_russian_name_key(std::string_view key) {
  return key.starts_with("Name[ru") && key.ends_with("]");
}

void apply_key(DesktopEntry& e, std::vector<std::string>& seen, std::string_view key,
               std::string_view raw) {
  // The first occurrence counts even when its value is empty, because the key is recorded before
  // the value is looked at.
  for (const std::string& k : seen) {
    if (k == key) return;
  }
  seen.emplace_back(key);
  // This is the first of two unescaping levels for Exec; split_command undoes the second inside
  // quotes. Four backslashes in a quoted argument become two here and one there.
  std::string value = unescape_value(raw);
  // Names are shown and matched as text; Exec, Icon and Path keep their bytes, as they name files.
  if (key == "Type")
    e.type = value;
  else if (key == "Name")
    e.name = to_valid_utf8(value);
  else if (is_russian_name_key(key) && !value.empty())
    e.other_names.push_back(to_valid_utf8(value));
  else if (key == "Exec")
    e.exec = value;
  else if (key == "Icon")
    e.icon = value;
  else if (key == "Path")
    e.path = value;
  else if (key == "Categories")
    e.categories = split_list(to_valid_utf8(value));
  else if (key == "NoDisplay")
    e.no_display = value == "true";
  else if (key == "Hidden")
    e.hidden = value == "true";
}

// Splits the command line at unquoted spaces; inside double quotes a backslash makes the next
// character literal. Nothing when a quote is left open.
std::optional<std::vector<std::string>> split_command(std::string_view line) {
  std::vector<std::string> args;
  std::string current;
  // in_arg is kept apart from current so that an empty quoted argument survives: a "" b gives
  // three arguments, the middle one empty.
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < line.size()) {
        current += line[++i];
      } else {
        current += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_arg) args.push_back(std::move(current));
      // A moved-from string has no defined content, so it is cleared before the next argument is
      // collected.
      current.clear();
      in_arg = false;
    } else {
      in_arg = true;
      if (c == '"')
        quoted = true;
      else
        current += c;
    }
  }
  if (quoted) return std::nullopt;
  if (in_arg) args.push_back(std::move(current));
  return args;
}

// Expands the field codes of one argument; an argument that was only a dropped code goes away.
void expand_argument(const std::string& arg, const DesktopEntry& e, const std::string& file,
                     std::vector<std::string>& out) {
  // Only a whole argument can become two, the option and the icon name; without an icon it adds
  // nothing. Inside a longer word the code is dropped below.
  if (arg == "%i") {
    if (!e.icon.empty()) out.insert(out.end(), {"--icon", e.icon});
    return;
  }
  std::string text;
  bool dropped_code = false;
  for (size_t i = 0; i < arg.size(); ++i) {
    // A percent sign at the end of the argument has no code after it and is kept.
    if (arg[i] != '%' || i + 1 == arg.size()) {
      text += arg[i];
      continue;
    }
    char code = arg[++i];
    if (code == '%')
      text += '%';
    else if (code == 'c')
      text += e.name;
    else if (code == 'k')
      text += file;
    else
      dropped_code = true;  // files, addresses, the icon inside a word, deprecated codes
  }
  // A lone %U vanishes, while "" stays as an empty argument because no code was dropped, and
  // --file=%f stays as --file=.
  if (text.empty() && dropped_code) return;
  out.push_back(std::move(text));
}

}  // namespace

bool DesktopEntry::listed() const {
  return type == "Application" && !name.empty() && !exec.empty() && !no_display && !hidden;
}

DesktopEntry parse_desktop_entry(std::string_view text) {
  DesktopEntry entry;
  std::vector<std::string> seen;
  bool in_group = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(start, end - start));
    // Advanced before the checks below, since several of them continue with the next line.
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    // The first equals sign separates, so a value may contain more of them. Lines before the
    // group's header are skipped because in_group starts false.
    size_t eq = line.find('=');
    if (!in_group || eq == std::string_view::npos) continue;
    // Trimming comes before unescaping, so a leading space written as \s is preserved.
    apply_key(entry, seen, trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
  }
  return entry;
}

Result<std::vector<std::string>> exec_arguments(const DesktopEntry& entry,
                                                const std::filesystem::path& file) {
  std::optional<std::vector<std::string>> split = split_command(entry.exec);
  if (!split) return err("unbalanced quotes in the Exec line of " + file.string());
  std::vector<std::string> args;
  for (const std::string& arg : *split) expand_argument(arg, entry, file.string(), args);
  // Tested after expansion: a command of nothing but %U splits into one argument and still ends up
  // empty.
  if (args.empty()) return err("no command in " + file.string());
  return args;
}

}  // namespace morvane::linux_os
