// Putting text into whichever program has the keyboard focus, and reading the user's selection.
// `paste_text` puts the text on the clipboard, presses Ctrl+V and watches the focused field
// through the accessibility service; when the text does not arrive it retries with Shift+Insert
// and then types the text. A terminal gets its own clipboard key (Ctrl+Shift+V) or, without
// one, the text typed with its line breaks as spaces (a typed line break would run a command). The
// user's clipboard text is given back after a verified paste and after a paste into a field that
// cannot be read; otherwise the pasted text stays on the clipboard. Small key senders, the
// selection copy and bringing a window forward sit beside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/window_handle.h"
#include "util/clock.h"
#include "util/guarded.h"
#include "util/result.h"
#include "util/thread_set.h"

namespace morvane {

// What a paste did. Only Verified, Unverifiable and FieldNotVisible mean the text may be in the
// field (see paste_landed); after the others nothing should act on the pasted text.
enum class PasteOutcome {
  Verified,         // the field showed the text
  Unverifiable,     // the field cannot be read; the text was pasted blind
  FieldNotVisible,  // as Unverifiable, in a program where pastes were verified before
  UserActed,        // the user typed or clicked before the text showed
  WindowChanged,    // another window came to the front before the text showed
  NotApplied,       // neither paste key nor typing made the text show
};
bool paste_landed(PasteOutcome outcome);

enum class FieldState {
  HasText,
  Empty,       // no text or only white space
  Unreadable,  // no readable focused field
};

// A read of the focused field's text on a thread of the injector (see TextInjector::read_field).
struct FieldRead {
  WindowHandle window = kNoWindow;  // in front when the read started
  uint64_t keys_before = 0;         // the injector's key sends when it started
  SteadyTime started{};
  std::atomic<bool> done = false;
  std::optional<std::string> text;  // the answer, once done
};

// What injection uses of the desktop. `last_user_input` gives the instant of the user's last
// real key or button press (never the program's own input); empty or none: unknown.
struct InjectionDesk {
  Clock* clock = nullptr;
  Clipboard* clipboard = nullptr;
  KeyboardInput* keyboard = nullptr;
  AppWindows* windows = nullptr;
  Accessibility* accessibility = nullptr;
  std::function<std::optional<SteadyTime>()> last_user_input;
};
InjectionDesk injection_desk(const Platform& platform,
                             std::function<std::optional<SteadyTime>()> last_user_input = {});

// One per program: it holds the paste state that all pastes share (the saved user clipboard, the
// clipboard sequence of the program's last paste text, the paste generation, the programs in
// which a paste was verified) and owns the clipboard-restore and paste worker threads. Every
// method may be called from any thread; the desk outlives the injector.
class TextInjector {
 public:
  explicit TextInjector(InjectionDesk desk);
  ~TextInjector();  // ends pending restores without restoring and joins every thread
  TextInjector(const TextInjector&) = delete;
  TextInjector& operator=(const TextInjector&) = delete;

  // Errors only when the clipboard cannot be set or a paste key cannot be sent. Blocks for the
  // checks (up to 1.8 s) and the typing. With give_back, the user's clipboard text comes back
  // 300 ms after a verified paste or 2 s after an unverifiable one, unless a newer paste started
  // or someone changed the clipboard meanwhile.
  // The field's text before the paste comes from `ahead` (a read started when the paste's target
  // became known) when the same window is still in front and neither the injector nor the user
  // pressed a key since it started; otherwise the field is read when the paste needs it. An answer
  // from `ahead` that is not there 50 ms after the paste needs it is not waited for: the paste goes
  // on as into a field that cannot be read.
  Result<PasteOutcome> paste_text(std::string_view text, bool give_back,
                                  std::shared_ptr<const FieldRead> ahead = nullptr);
  // paste_text on a thread of the injector; errors are dropped.
  void paste_on_worker(std::string text, bool give_back);

  // The text the focused program copied for Ctrl+C, "" when nothing arrived within 600 ms. The
  // user's clipboard is given back when the copy changed it and left as it was otherwise.
  Result<std::string> copy_selection();

  Status press_enter();
  Status press_backspace(int count);
  Status send_shift_insert();
  Status send_ctrl_combo(char c);  // 'v', 'c', 'z'
  // Returns when no modifier key is held, or after 1.5 s.
  void wait_modifiers_released();
  // Types the text as characters (CR LF, LF and CR as Shift+Enter), 64 events at a time. An
  // error when the keyboard took not even the first of them.
  Status type_text(std::string_view text);

  std::optional<std::string> focused_element_text();
  // Starts reading the focused field's text on a thread of the injector.
  std::shared_ptr<const FieldRead> read_field();
  FieldState focused_field_empty();
  // Asks for the window to come forward and watches up to 750 ms; false (and a log line) when it
  // did not.
  bool bring_window_to_front(WindowHandle window);

  std::vector<std::string> verified_apps() const;
  int pending_threads() const;  // restore and worker threads still running

 private:
  struct Paste {
    uint64_t generation;
    uint32_t sequence;
    WindowHandle window;
    std::string exe;
    bool give_back;
  };
  std::optional<std::string> field_before_paste(const FieldRead& ahead, WindowHandle window);
  Result<PasteOutcome> watch_paste(std::string_view text, const Paste& paste,
                                   const std::string& before);
  PasteOutcome verified(const Paste& paste, int attempt, SteadyTime period_start);
  PasteOutcome unverifiable(const Paste& paste);
  Result<PasteOutcome> paste_into_terminal(std::string_view text, const Paste& paste,
                                           const std::optional<std::string>& before);
  void restore_later(std::string label, Millis delay, const Paste& paste);
  void restore_clipboard(const std::string& label, uint64_t generation, uint32_t sequence);
  Status send_keys(const std::vector<KeyEvent>& events);
  bool user_acted_since(SteadyTime start) const;

  InjectionDesk desk_;
  Guarded<std::optional<std::string>> saved_clipboard_;
  std::atomic<uint32_t> our_clipboard_seq_{0xFFFFFFFF};
  std::atomic<uint64_t> paste_generation_{0};
  Guarded<std::vector<std::string>> verified_apps_;
  std::atomic<uint64_t> key_sends_{0};  // raised before every key send
  std::atomic<bool> stopping_{false};
  ThreadSet threads_;
};

}  // namespace morvane
