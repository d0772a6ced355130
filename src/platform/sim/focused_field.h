// The simulated focused text field: it takes what the simulated keyboard sends (Ctrl+V and
// Shift+Insert paste the simulated clipboard, typed characters, Shift+Enter, Enter, Backspace,
// Ctrl+C copies the selection) and answers the accessibility service. Its behaviour is scripted:
// it may ignore a kind of paste, show a paste only after a delay, be read-only or unreadable,
// or read back altered. A test can also play the user typing into it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/keyboard_input.h"
#include "platform/sim/clipboard.h"
#include "util/clock.h"

namespace morvane::sim {

struct FieldBehaviour {
  bool takes_ctrl_v = true;
  bool takes_shift_insert = true;
  bool takes_typing = true;
  Millis paste_delay{0};   // a paste shows this long after its keys
  Millis read_delay{0};    // the accessibility service answers this long after the question
  bool read_only = false;  // takes nothing, and the accessibility service reads nothing
  bool readable = true;    // false: the accessibility service finds no focused element
  // How the field reads back through the accessibility service; as it is when empty.
  std::function<std::string(const std::string&)> reads_as;
};

class SimFocusedField : public Accessibility {
 public:
  SimFocusedField(Clock& clock, SimClipboard& clipboard) : clock_(clock), clipboard_(clipboard) {}

  std::optional<std::string> focused_text() override;
  void on_key(const KeyEvent& event);

  void set_behaviour(FieldBehaviour behaviour);
  void set_text(std::string text);
  // What Ctrl+C copies ("" copies nothing); when the text holds it, the next paste or typed
  // character replaces it there.
  void set_selection(std::string selection);
  std::string text();        // the content, with the pastes already due
  int plain_enters() const;  // Enter pressed without Shift (a submit)

  // The user types into the field (or, with "", clicks): a real input at the clock's now.
  void user_acts(const std::string& typed);
  std::optional<SteadyTime> last_user_input() const;

 private:
  void apply_due_pastes();               // under the lock
  void insert(const std::string& text);  // under the lock: at the end, or over the selection
  void paste(bool allowed);

  Clock& clock_;
  SimClipboard& clipboard_;
  mutable std::mutex mu_;
  FieldBehaviour behaviour_;
  std::string text_;
  std::string selection_;
  struct Pending {
    SteadyTime due;
    std::string text;
  };
  std::vector<Pending> pending_;
  std::atomic<bool> shift_ = false, control_ = false;
  int plain_enters_ = 0;
  std::optional<SteadyTime> last_user_input_;
};

}  // namespace morvane::sim
