/*
 * Turns shortcut text into a canonical pair of modifier bits and key name, and keeps the list of
 * registered pairs. Texts are parsed before the lock is taken and compared as parsed values, so
 * "win+v" and "Super+V" hit the same entry. A derived class joins in at two points: refusal(),
 * asked before an entry is added, and deliver(), which checks a press against the list and passes
 * it to the handler. One mutex guards the list, the handler and the limitation text.
 */
#include "platform/global_shortcuts.h"
#include "util/ascii.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace morvane {

namespace {

// Expects lower-case input. "cmdorctrl" counts as Ctrl while "cmd" alone counts as Super; 0 tells
// parse_shortcut to try the name as a key instead.
uint8_t modifier_bit(const std::string& lower) {
  if (lower == "ctrl" || lower == "control" || lower == "cmdorctrl" ||
      lower == "commandorcontrol") {
    return kModCtrl;
  }
  if (lower == "alt" || lower == "option") return kModAlt;
  if (lower == "shift") return kModShift;
  if (lower == "super" || lower == "win" || lower == "meta" || lower == "cmd" ||
      lower == "command") {
    return kModSuper;
  }
  return 0;
}

// Canonical key names beyond letters, digits and F-keys.
constexpr std::array kNamedKeys = {
    "Space",
    "Enter",
    "Tab",
    "Backspace",
    "Delete",
    "Insert",
    "Home",
    "End",
    "PageUp",
    "PageDown",
    "ArrowUp",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "Escape",
    "CapsLock",
    "NumLock",
    "ScrollLock",
    "PrintScreen",
    "Pause",
    "ContextMenu",
    "Minus",
    "Equal",
    "BracketLeft",
    "BracketRight",
    "Backslash",
    "Semicolon",
    "Quote",
    "Backquote",
    "Comma",
    "Period",
    "Slash",
    "IntlBackslash",
    "NumpadAdd",
    "NumpadSubtract",
    "NumpadMultiply",
    "NumpadDivide",
    "NumpadDecimal",
    "NumpadEnter",
    "NumpadEqual",
    "AudioVolumeUp",
    "AudioVolumeDown",
    "AudioVolumeMute",
    "MediaPlayPause",
    "MediaStop",
    "MediaTrackNext",
    "MediaTrackPrevious",
};

struct Alias {
  const char* name;  // lower case
  const char* key;
};
// "+" has no alias because parse_shortcut splits at it: "ctrl++" fails on an empty part before any
// key lookup.
constexpr std::array kAliases = {
    Alias{"return", "Enter"},   Alias{"esc", "Escape"},       Alias{"del", "Delete"},
    Alias{"ins", "Insert"},     Alias{"up", "ArrowUp"},       Alias{"down", "ArrowDown"},
    Alias{"left", "ArrowLeft"}, Alias{"right", "ArrowRight"}, Alias{"-", "Minus"},
    Alias{"=", "Equal"},        Alias{"[", "BracketLeft"},    Alias{"]", "BracketRight"},
    Alias{"\\", "Backslash"},   Alias{";", "Semicolon"},      Alias{"'", "Quote"},
    Alias{"`", "Backquote"},    Alias{",", "Comma"},          Alias{".", "Period"},
    Alias{"/", "Slash"},
};

// The canonical name of a key, or "" when the name is unknown.
std::string canonical_key(std::string_view name) {
  std::string lower = lower_ascii(name);
  // The exact lengths limit the prefix removal to one remaining character, so "KeyA" becomes "a"
  // and "Digit1" becomes "1", both finished by the branch below.
  if (lower.size() == 4 && lower.rfind("key", 0) == 0) lower.erase(0, 3);    // KeyA
  if (lower.size() == 6 && lower.rfind("digit", 0) == 0) lower.erase(0, 5);  // Digit1
  if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0]))));
  }
  // A lone "f" has already returned as the letter F. With at most two digits stoi cannot overflow;
  // "f12" gives "F12", while "f0", "f05" and "f25" give "".
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' &&
      std::all_of(lower.begin() + 1, lower.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int n = std::stoi(lower.substr(1));
    if (n >= 1 && n <= 24 && lower[1] != '0') return "F" + std::to_string(n);
    return "";
  }
  if (lower.size() == 7 && lower.rfind("numpad", 0) == 0 && lower[6] >= '0' && lower[6] <= '9') {
    return "Numpad" + lower.substr(6);
  }
  // Returns the table's spelling, not the caller's, because Shortcut equality compares key names
  // exactly.
  for (const char* key : kNamedKeys) {
    if (lower_ascii(key) == lower) return key;
  }
  for (const Alias& a : kAliases) {
    if (lower == a.name) return a.key;
  }
  return "";
}

}  // namespace

std::string Shortcut::id() const {
  std::string out;
  if (modifiers & kModCtrl) out += "Ctrl+";
  if (modifiers & kModAlt) out += "Alt+";
  if (modifiers & kModShift) out += "Shift+";
  if (modifiers & kModSuper) out += "Super+";
  return out + key;
}

Result<Shortcut> parse_shortcut(std::string_view text) {
  if (trim_ascii(text, " \t").empty()) return err("empty shortcut");
  Shortcut shortcut;
  size_t start = 0;
  // The "<=" gives a trailing "+" its own empty part: in "Ctrl+" the second round starts at 5, the
  // text's size, and fails. After a last part that is not empty, start is size + 1 and the loop
  // ends.
  while (start <= text.size()) {
    size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    std::string_view part = trim_ascii(text.substr(start, plus - start), " \t");
    start = plus + 1;
    if (part.empty()) return err("empty part in \"" + std::string(text) + "\"");
    if (uint8_t bit = modifier_bit(lower_ascii(part))) {
      // Repeating a modifier changes nothing: "Ctrl+Control+V" equals "Ctrl+V".
      shortcut.modifiers |= bit;
      continue;
    }
    std::string key = canonical_key(part);
    if (key.empty()) return err("unknown key \"" + std::string(part) + "\"");
    // A second key is refused even when it repeats the first, as in "A+A".
    if (!shortcut.key.empty()) return err("more than one key in \"" + std::string(text) + "\"");
    shortcut.key = key;
  }
  if (shortcut.key.empty()) return err("no key in \"" + std::string(text) + "\"");
  return shortcut;
}

// A delivery already under way holds its own copy, so the previous handler can still be running
// when this returns.
void ShortcutRegistry::set_handler(ShortcutHandler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

Status ShortcutRegistry::register_shortcut(std::string_view text) {
  Result<Shortcut> parsed = parse_shortcut(text);
  if (!parsed) return err(parsed.error());
  std::lock_guard lock(mu_);
  if (std::find(registered_.begin(), registered_.end(), *parsed) != registered_.end()) {
    return err(parsed->id() + " is already registered");
  }
  // Runs with mu_ held, so an override of refusal() must not lock mu_ or call the public methods
  // that do.
  if (std::string reason = refusal(*parsed); !reason.empty()) return err(reason);
  registered_.push_back(*parsed);
  return {};
}

Status ShortcutRegistry::unregister_shortcut(std::string_view text) {
  Result<Shortcut> parsed = parse_shortcut(text);
  if (!parsed) return err(parsed.error());
  std::lock_guard lock(mu_);
  auto it = std::find(registered_.begin(), registered_.end(), *parsed);
  if (it == registered_.end()) return err(parsed->id() + " is not registered");
  // Erasing keeps the others in registration order, which registered() reports.
  registered_.erase(it);
  return {};
}

Status ShortcutRegistry::unregister_all() {
  std::lock_guard lock(mu_);
  registered_.clear();
  return {};
}

bool ShortcutRegistry::is_registered(std::string_view text) const {
  Result<Shortcut> parsed = parse_shortcut(text);
  if (!parsed) return false;
  std::lock_guard lock(mu_);
  return std::find(registered_.begin(), registered_.end(), *parsed) != registered_.end();
}

std::optional<std::string> ShortcutRegistry::limitation() const {
  std::lock_guard lock(mu_);
  return limitation_;
}

// Even an empty text counts as a limitation; nothing here sets it back to none.
void ShortcutRegistry::set_limitation(std::string text) {
  std::lock_guard lock(mu_);
  limitation_ = std::move(text);
}

std::vector<std::string> ShortcutRegistry::registered() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> ids;
  for (const Shortcut& s : registered_) ids.push_back(s.id());
  return ids;
}

std::string ShortcutRegistry::refusal(const Shortcut&) const {
  return "";
}

bool ShortcutRegistry::deliver(const Shortcut& shortcut, ShortcutState state) {
  ShortcutHandler handler;
  {
    std::lock_guard lock(mu_);
    if (std::find(registered_.begin(), registered_.end(), shortcut) == registered_.end()) {
      return false;
    }
    // Copied under the lock and called after it is released, so the handler may itself register or
    // unregister shortcuts without a deadlock. It may therefore run just after another thread
    // removed the shortcut.
    handler = handler_;
  }
  if (handler) handler(shortcut, state);
  // True means the shortcut is registered, even when no handler is set.
  return true;
}

}  // namespace morvane
