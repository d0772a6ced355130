// System-wide keyboard shortcuts that work whatever window has the focus. A shortcut is written
// as modifier names and one key name joined by "+", for example "Ctrl+Alt+V", "Alt+1", "F9".
// Modifiers: Ctrl (Control), Alt (Option), Shift, Super (Win, Meta, Cmd). Keys: letters, digits,
// F1 to F24 and the physical key codes of the web's keyboard events without "Key" or "Digit"
// (Space, Enter, Escape, ArrowUp, Numpad1, Minus, ...). Names are matched without regard to case.
// One handler receives every press and every release of every registered shortcut.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace morvane {

enum ShortcutModifier : uint8_t {
  kModCtrl = 1,
  kModAlt = 2,
  kModShift = 4,
  kModSuper = 8,
};

struct Shortcut {
  uint8_t modifiers = 0;  // ShortcutModifier bits
  std::string key;        // the key's canonical name, e.g. "V", "1", "F9", "Space"

  // The canonical text, modifiers in the order Ctrl, Alt, Shift, Super: "Ctrl+Alt+V". Two
  // texts name the same shortcut exactly when their ids are equal.
  std::string id() const;
  bool operator==(const Shortcut&) const = default;
};

// Fails with a short English reason for an empty text, an unknown name, a missing key or more
// than one key ("Ctrl+Win" has no key: the two modifiers alone are no shortcut).
Result<Shortcut> parse_shortcut(std::string_view text);

enum class ShortcutState { Pressed = 0, Released = 1 };

using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // The one handler for all shortcuts, called on a thread of the facility.
  virtual void set_handler(ShortcutHandler handler) = 0;
  // Fails with the reason (unparsable text, already registered, taken by another program).
  virtual Status register_shortcut(std::string_view text) = 0;
  virtual Status unregister_shortcut(std::string_view text) = 0;
  virtual Status unregister_all() = 0;
  virtual bool is_registered(std::string_view text) const = 0;
  // What keeps registered shortcuts from reaching every window of this desktop, as a Russian
  // source text for the user, or none.
  virtual std::optional<std::string> limitation() const { return std::nullopt; }
};

// The bookkeeping every implementation shares: which shortcuts are registered, and delivery of
// presses to the handler. It never hears a key by itself; a desktop without a shortcut service
// uses it as it is, and registered shortcuts then never fire.
class ShortcutRegistry : public GlobalShortcuts {
 public:
  void set_handler(ShortcutHandler handler) override;
  Status register_shortcut(std::string_view text) override;
  Status unregister_shortcut(std::string_view text) override;
  Status unregister_all() override;
  bool is_registered(std::string_view text) const override;

  std::optional<std::string> limitation() const override;

  // Ids of the registered shortcuts in registration order.
  std::vector<std::string> registered() const;
  // Sets what limitation() answers.
  void set_limitation(std::string text);

 protected:
  // The reason the system refuses the shortcut, or "" when it takes it.
  virtual std::string refusal(const Shortcut& shortcut) const;
  // Calls the handler (outside the lock) when the shortcut is registered; false otherwise.
  bool deliver(const Shortcut& shortcut, ShortcutState state);

  mutable std::mutex mu_;
  std::vector<Shortcut> registered_;
  ShortcutHandler handler_;
  std::optional<std::string> limitation_;
};

}  // namespace morvane
