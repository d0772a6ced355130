/*
 * Puts text into the window in front by way of the clipboard and a paste key, then watches the
 * field to see whether it arrived. A paste saves the user's clipboard text, sets its own, sends
 * the key and compares the field with its content from before; when nothing shows, it tries
 * another key and then types. Terminals take a separate path with a single attempt. The clipboard
 * is given back later on a worker thread, provided no newer paste and no other change came in
 * between. Counters for key sends, pastes and clipboard changes tell these threads whether what
 * they remember still holds.
 */
#include "dictation/text_injection.h"

#include <algorithm>
#include <cstdio>

#include "dictation/target_app.h"
#include "dictation/typing.h"
#include "util/log.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// Keys held longer than this no longer delay the sending: after 1.5 s, about 75 polls, the events
// go out anyway.
constexpr Millis kModifierWait{1500};
constexpr Millis kModifierPoll{20};
constexpr Millis kBeforePasteKey{30};
constexpr Millis kFieldReadLimit{50};
constexpr Millis kCheckInterval{100};
constexpr int kChecksFirstAttempt = 4;
constexpr int kChecksLaterAttempts = 7;
// A paste seen in the field has already used the clipboard, so a short delay is enough. After a
// blind one nothing tells when the program reads it, so the user's text comes back much later.
constexpr Millis kRestoreAfterVerified{300};
constexpr Millis kRestoreAfterBlind{2000};
// Counted in key events, not characters: 200 events go out as 64, 64, 64 and 8, with a pause after
// each chunk.
constexpr size_t kTypingChunk = 64;
constexpr Millis kTypingPause{5};
// Up to 20 waits of 30 ms give a program 0.6 s to answer the copy key.
constexpr int kCopyPolls = 20;
constexpr Millis kCopyPoll{30};
constexpr int kFrontPolls = 15;
constexpr Millis kFrontPoll{50};
// Stored in our_clipboard_seq_ when the clipboard no longer holds a paste text of this program.
constexpr uint32_t kNoSequence = 0xFFFFFFFF;
constexpr const char* kNoKeyboardText = "no keyboard input on this desktop";

std::vector<KeyEvent> press(VirtualKey key) {
  return {{key, true}, {key, false}};
}

// The modifier goes down first and up last, so the key is both pressed and released while it is
// held.
std::vector<KeyEvent> chord(VirtualKey modifier, VirtualKey key) {
  return {{modifier, true}, {key, true}, {key, false}, {modifier, false}};
}

std::string seconds_text(SteadyTime start, SteadyTime now) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f",
                static_cast<double>(std::chrono::duration<float>(now - start).count()));
  return buf;
}

// The text with each line break (CR LF, LF or CR) as one space.
std::string one_line(std::string_view text) {
  // A line break that reaches a shell would submit the line, so the typed text must not hold one.
  // For "a", CR, LF, "b" the CR is skipped because LF follows, and the LF becomes the space in "a
  // b".
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
  }
  return line;
}

}  // namespace

// Pastes that could not be checked count as landed, because the keys were sent and nothing speaks
// against them. UserActed, WindowChanged and NotApplied do not count.
bool paste_landed(PasteOutcome outcome) {
  return outcome == PasteOutcome::Verified || outcome == PasteOutcome::Unverifiable ||
         outcome == PasteOutcome::FieldNotVisible;
}

InjectionDesk injection_desk(const Platform& platform,
                             std::function<std::optional<SteadyTime>()> last_user_input) {
  // The values are matched by position, so their order has to follow the fields of InjectionDesk.
  return {platform.clock,       platform.clipboard,     platform.keyboard,
          platform.app_windows, platform.accessibility, std::move(last_user_input)};
}

TextInjector::TextInjector(InjectionDesk desk) : desk_(std::move(desk)) {}

// The flag is set before the wake-up, so a restore waiting in restore_later sees it and gives up
// at once. The join comes last because the workers use this object; a paste still running is
// waited for.
TextInjector::~TextInjector() {
  stopping_ = true;
  desk_.clock->wake_all();
  threads_.join_all();
}

// The order matters: the user's text is saved before the clipboard is overwritten, and the field
// is read before the key is sent, as it would otherwise already hold the new text. An error means
// that the text could not be set or the keys not sent; doubts about its arrival are reported as a
// PasteOutcome.
Result<PasteOutcome> TextInjector::paste_text(std::string_view text, bool give_back,
                                              std::shared_ptr<const FieldRead> ahead) {
  Clock& clock = *desk_.clock;
  // The time each step takes goes to the log, for the release-to-text figures.
  SteadyTime mark = clock.now();
  std::string steps;
  auto step = [&](const char* name) {
    const SteadyTime now = clock.now();
    char buf[48];
    std::snprintf(buf, sizeof buf, " %s=%.1f", name,
                  std::chrono::duration<double, std::milli>(now - mark).count());
    steps += buf;
    mark = now;
  };
  Clipboard& clipboard = *desk_.clipboard;
  // A clipboard still holding this program's last paste text keeps the user text saved before.
  if (clipboard.sequence() != our_clipboard_seq_.load()) saved_clipboard_.set(clipboard.text());
  if (Status st = clipboard.set_text(text); !st) return err(st.error());
  Paste paste{};
  // Read after the write, so it identifies this paste's own content; a different number later
  // means that someone else has changed the clipboard.
  paste.sequence = clipboard.sequence();
  our_clipboard_seq_.exchange(paste.sequence);
  // fetch_add gives the old value, so one is added to get this paste's own number. It equals
  // paste_generation_ until the next paste begins, which is what restore_clipboard tests.
  paste.generation = paste_generation_.fetch_add(1) + 1;
  paste.give_back = give_back;
  // Nothing can type here: the text waits on the clipboard for the user's own Ctrl+V.
  if (!desk_.keyboard) return err(kNoKeyboardText);
  step("clipboard");
  wait_modifiers_released();
  step("modifiers");
  // Taken after the wait for the modifiers, since the window in front can change while the user
  // still holds a key.
  paste.window = desk_.windows->foreground_window();
  paste.exe = desk_.windows->window_exe_name(paste.window).value_or("");
  step("window");
  std::optional<std::string> before =
      ahead ? field_before_paste(*ahead, paste.window) : focused_element_text();
  step("read");
  clock.sleep_for(kBeforePasteKey);
  step("pause");
  if (terminal_paste(paste.exe)) return paste_into_terminal(text, paste, before);
  if (Status st = send_ctrl_combo('v'); !st) return err(st.error());
  step("keys");
  log_line("paste: steps" + steps + " ms");
  // Without the earlier text there is nothing to compare with, so no retry is made: it could
  // insert the text a second time.
  if (!before) return unverifiable(paste);
  return watch_paste(text, paste, *before);
}

// The field's text before the paste, from the read started ahead when it still tells it: it
// began while the same window was in front and before any key the injector sent or the user
// pressed since; else the field is read now. A late answer is dropped: once the paste key is sent
// the field may already hold the pasted text.
std::optional<std::string> TextInjector::field_before_paste(const FieldRead& ahead,
                                                            WindowHandle window) {
  if (ahead.window != window || ahead.keys_before != key_sends_.load() ||
      user_acted_since(ahead.started)) {
    return focused_element_text();
  }
  // The answer gets at most 50 ms more, counted from here. Giving up leads to the unverifiable
  // path, so a slow program costs the check and not the paste.
  if (!ahead.done && !desk_.clock->wait_for(kFieldReadLimit, [&] { return ahead.done.load(); })) {
    log_line("paste: the field was not read in time, going on without it");
    return std::nullopt;
  }
  return ahead.text;
}

// The first attempt watches the key that paste_text has already sent; the two later ones watch
// what is sent at the end of the round before. A round ends early when the text shows or the user
// acts, and nothing is resent after the third.
Result<PasteOutcome> TextInjector::watch_paste(std::string_view text, const Paste& paste,
                                               const std::string& before) {
  Clock& clock = *desk_.clock;
  SteadyTime period_start = clock.now();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    int checks = attempt == 1 ? kChecksFirstAttempt : kChecksLaterAttempts;
    for (int check = 0; check < checks; ++check) {
      clock.sleep_for(kCheckInterval);
      std::optional<std::string> now = focused_element_text();
      bool changed = now && *now != before;
      // Both tests are needed: a field that held the same words before would pass
      // field_shows_paste even though nothing was pasted.
      if (changed && field_shows_paste(*now, text)) return verified(paste, attempt, period_start);
      if (changed && check == 0) log_line("paste: field changed but no our text");
      // After the user's own key or click the field may have changed for other reasons, and a
      // retry could put the text in twice or in the wrong place.
      if (user_acted_since(period_start)) {
        log_line("paste: unverified, user acted — no retry, text kept in clipboard");
        return PasteOutcome::UserActed;
      }
    }
    // Checked before anything is resent, because the next keys would go to whichever window is now
    // in front.
    if (desk_.windows->foreground_window() != paste.window) {
      log_line("paste: NOT applied — window changed, text kept in clipboard");
      return PasteOutcome::WindowChanged;
    }
    if (attempt == 3) {
      log_line("paste: NOT applied after typing (" + paste.exe + "), text kept in clipboard");
      return PasteOutcome::NotApplied;
    }
    // Shift+Insert inserts whatever the clipboard holds, so it is used just while that is still
    // this paste's text. Typing does not need the clipboard.
    if (attempt == 1 && desk_.clipboard->sequence() == paste.sequence) {
      log_line("paste: NOT applied — retry (Shift+Insert)");
      if (Status st = send_shift_insert(); !st) return err(st.error());
    } else {
      log_line("paste: NOT applied twice — typing (" + paste.exe + ")");
      (void)type_text(text);
    }
    // The new round counts user input from after the resend, not from the start of the whole
    // paste.
    period_start = clock.now();
  }
  return PasteOutcome::NotApplied;
}

// Ctrl+V means "insert the next key literally" in a terminal, and a retry could run a command
// twice: a terminal gets one attempt, with its own key or typed, checked where it can be read.
Result<PasteOutcome> TextInjector::paste_into_terminal(std::string_view text, const Paste& paste,
                                                       const std::optional<std::string>& before) {
  // The caller comes here just for programs known to terminal_paste, so whatever is not CtrlShiftV
  // is a terminal that has to be typed into.
  if (terminal_paste(paste.exe) == TerminalPaste::CtrlShiftV) {
    if (Status st = send_keys({{vk::kControl, true},
                               {vk::kShift, true},
                               {VirtualKey('V'), true},
                               {VirtualKey('V'), false},
                               {vk::kShift, false},
                               {vk::kControl, false}});
        !st) {
      return err(st.error());
    }
  } else if (Status st = type_text(one_line(text)); !st) {
    return err(st.error());
  }
  if (!before) return unverifiable(paste);
  SteadyTime start = desk_.clock->now();
  // Nothing is sent again after these checks, so neither the window nor the user's input has to be
  // watched; 0.7 s without the text ends in NotApplied.
  for (int check = 0; check < kChecksLaterAttempts; ++check) {
    desk_.clock->sleep_for(kCheckInterval);
    std::optional<std::string> now = focused_element_text();
    if (now && *now != before && field_shows_paste(*now, text)) {
      return verified(paste, 1, start);
    }
  }
  log_line("paste: not seen in the terminal (" + paste.exe + "), text kept in clipboard");
  return PasteOutcome::NotApplied;
}

// Remembers the program as one whose fields can be read, which changes how unverifiable judges a
// later paste there. Each name is stored once.
PasteOutcome TextInjector::verified(const Paste& paste, int attempt, SteadyTime period_start) {
  log_line("paste: verified (attempt " + std::to_string(attempt) + ", " +
           seconds_text(period_start, desk_.clock->now()) + " s, " + paste.exe + ")");
  {
    auto apps = verified_apps_.lock();
    if (std::find(apps->begin(), apps->end(), paste.exe) == apps->end()) {
      apps->push_back(paste.exe);
    }
  }
  if (paste.give_back) restore_later("verified", kRestoreAfterVerified, paste);
  return PasteOutcome::Verified;
}

// In a program where a paste was verified before, an unreadable field suggests that the focus is
// not in a text field, so the text stays on the clipboard for a paste by hand. In other programs
// the field may just not be readable, and the user's clipboard comes back after 2 s.
PasteOutcome TextInjector::unverifiable(const Paste& paste) {
  std::vector<std::string> apps = verified_apps_.get();
  if (std::find(apps.begin(), apps.end(), paste.exe) != apps.end()) {
    log_line("paste: field not visible in " + paste.exe + ", text kept in clipboard");
    return PasteOutcome::FieldNotVisible;
  }
  log_line("paste: unverifiable (" + paste.exe + ")");
  if (paste.give_back) restore_later("timer", kRestoreAfterBlind, paste);
  return PasteOutcome::Unverifiable;
}

// The numbers are copied into the thread because the Paste belongs to the caller and is gone by
// the time the delay ends. When the injector is being destroyed the wait ends early and nothing is
// restored.
void TextInjector::restore_later(std::string label, Millis delay, const Paste& paste) {
  threads_.spawn([this, label = std::move(label), delay, generation = paste.generation,
                  sequence = paste.sequence] {
    if (desk_.clock->wait_for(delay, [this] { return stopping_.load(); })) return;
    restore_clipboard(label, generation, sequence);
  });
}

void TextInjector::restore_clipboard(const std::string& label, uint64_t generation,
                                     uint32_t sequence) {
  // A newer paste restores for itself; a clipboard changed since belongs to whoever changed it.
  if (paste_generation_.load() != generation || desk_.clipboard->sequence() != sequence) return;
  // No saved text means that the clipboard held none before the paste; the pasted text then stays
  // there.
  std::optional<std::string> saved = saved_clipboard_.get();
  if (!saved) return;
  if (!desk_.clipboard->set_text(*saved)) return;
  // The clipboard is the user's again, so the next paste has to save it afresh.
  our_clipboard_seq_.exchange(kNoSequence);
  log_line("paste: clipboard restored (" + label + ")");
}

void TextInjector::paste_on_worker(std::string text, bool give_back) {
  // The text moves into the thread, as the caller's string may be gone before the paste runs. The
  // outcome is dropped, leaving the log as its trace.
  threads_.spawn([this, text = std::move(text), give_back] { (void)paste_text(text, give_back); });
}

// Sends Ctrl+C and watches the clipboard's sequence number, taken before the key, to tell a fresh
// copy from old content. With nothing selected the number normally stays the same, and the result
// is an empty string and not an error.
Result<std::string> TextInjector::copy_selection() {
  Clipboard& clipboard = *desk_.clipboard;
  uint32_t sequence = clipboard.sequence();
  std::optional<std::string> original = clipboard.text();
  if (Status st = send_ctrl_combo('c'); !st) return err(st.error());
  std::string copied;
  bool changed = false;
  for (int i = 0; i < kCopyPolls && copied.empty(); ++i) {
    desk_.clock->sleep_for(kCopyPoll);
    // A change with no text in it yet does not end the loop: the clipboard is read again at the
    // next poll, as a program may empty it before filling it.
    if (clipboard.sequence() == sequence) continue;
    changed = true;
    copied = clipboard.text().value_or("");
  }
  // Only a clipboard the copy changed is given back; one nobody touched stays as it is, images
  // and files included.
  if (changed) (void)(original ? clipboard.set_text(*original) : clipboard.clear());
  // Any program may put any bytes there; what is given back above stays as it was.
  return to_valid_utf8(copied);
}

Status TextInjector::send_keys(const std::vector<KeyEvent>& events) {
  if (!desk_.keyboard) return err(kNoKeyboardText);
  // A hot key's own modifiers may still be down, and a held Ctrl or Shift would turn the keys sent
  // here into other shortcuts.
  wait_modifiers_released();
  // Counted before the keys go out, so a field read begun earlier is already out of date when they
  // arrive.
  ++key_sends_;
  return desk_.keyboard->send_keys(events);
}

Status TextInjector::press_enter() {
  return send_keys(press(vk::kEnter));
}

Status TextInjector::press_backspace(int count) {
  // The presses are gathered into one call, so the wait for the modifiers happens once and not for
  // each character.
  std::vector<KeyEvent> events;
  for (int i = 0; i < count; ++i) {
    for (const KeyEvent& e : press(vk::kBackspace)) events.push_back(e);
  }
  return send_keys(events);
}

Status TextInjector::send_shift_insert() {
  return send_keys(chord(vk::kShift, vk::kInsert));
}

Status TextInjector::send_ctrl_combo(char c) {
  // The key code of a letter is its upper-case ASCII code: 'v' is 118 - 97 + 65 = 86, which is
  // 'V'. Other characters are passed on unchanged.
  char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return send_keys(chord(vk::kControl, static_cast<VirtualKey>(upper)));
}

void TextInjector::wait_modifiers_released() {
  Clock& clock = *desk_.clock;
  SteadyTime start = clock.now();
  // Returns at once without a keyboard. When the time is up it returns as well, with no sign to
  // the caller that a key is still held.
  while (desk_.keyboard && desk_.keyboard->modifiers_down() &&
         clock.now() - start < kModifierWait) {
    clock.sleep_for(kModifierPoll);
  }
}

Status TextInjector::type_text(std::string_view text) {
  if (!desk_.keyboard) return err(kNoKeyboardText);
  wait_modifiers_released();
  std::vector<KeyEvent> events = typing_events(text);
  // Typing counts as one key send however many chunks follow, which is enough to make earlier
  // field reads stale.
  ++key_sends_;
  for (size_t i = 0; i < events.size(); i += kTypingChunk) {
    std::vector<KeyEvent> chunk(
        events.begin() + static_cast<std::ptrdiff_t>(i),
        events.begin() + static_cast<std::ptrdiff_t>(std::min(events.size(), i + kTypingChunk)));
    Status sent = desk_.keyboard->send_keys(chunk);
    // A keyboard that takes nothing (typing refused, no session) ends the typing at once.
    if (!sent && i == 0) return sent;
    desk_.clock->sleep_for(kTypingPause);
  }
  return {};
}

std::optional<std::string> TextInjector::focused_element_text() {
  // A desktop without an accessibility service looks the same to the callers as a field that
  // cannot be read.
  if (desk_.accessibility == nullptr) return std::nullopt;
  return desk_.accessibility->focused_text();
}

// Starts reading the field on a worker and returns at once. Window, key count and time are noted
// before the thread starts, so field_before_paste can tell whether anything happened since. The
// caller and the worker share ownership, so either may finish first.
std::shared_ptr<const FieldRead> TextInjector::read_field() {
  auto read = std::make_shared<FieldRead>();
  read->window = desk_.windows->foreground_window();
  read->keys_before = key_sends_.load();
  read->started = desk_.clock->now();
  auto answer = [this, read] {
    read->text = focused_element_text();
    // Set after the text, because field_before_paste reads the text as soon as it sees this flag;
    // the wake-up then ends a wait already under way.
    read->done = true;
    desk_.clock->wake_all();
  };
  // A closed injector (going away) reads no more: the read stays unanswered.
  threads_.spawn(answer);
  return read;
}

FieldState TextInjector::focused_field_empty() {
  std::optional<std::string> text = focused_element_text();
  if (!text) return FieldState::Unreadable;
  // White space alone counts as empty. A field that could not be read is reported separately, so
  // it is not mistaken for an empty one.
  for (char32_t c : to_u32(*text)) {
    if (!is_whitespace(c)) return FieldState::HasText;
  }
  return FieldState::Empty;
}

// Activation is a request that the desktop may carry out late or refuse, so the front window is
// polled for up to 15 × 50 ms = 0.75 s. A window already in front returns without a wait.
bool TextInjector::bring_window_to_front(WindowHandle window) {
  desk_.windows->activate(window);
  for (int i = 0; i < kFrontPolls; ++i) {
    if (desk_.windows->foreground_window() == window) return true;
    desk_.clock->sleep_for(kFrontPoll);
  }
  log_line("window: " + std::to_string(window) + " did not come to the front");
  return false;
}

bool TextInjector::user_acted_since(SteadyTime start) const {
  // Without a source of input times the user counts as inactive, so retries go on and reads made
  // ahead stay usable.
  if (!desk_.last_user_input) return false;
  std::optional<SteadyTime> last = desk_.last_user_input();
  return last && *last > start;
}

std::vector<std::string> TextInjector::verified_apps() const {
  return verified_apps_.get();
}

int TextInjector::pending_threads() const {
  return threads_.running();
}

}  // namespace morvane
