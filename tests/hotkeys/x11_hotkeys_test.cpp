// Global shortcuts and the input hooks on a real X server: the test starts its own Xvfb and
// plays keys and clicks into it through XTest. When Xvfb cannot start, every test fails.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "dictation/hotkey_loop.h"
#include "platform/linux/x11_input_hooks.h"
#include "platform/linux/x11_shortcuts.h"
#include "support/eventually.h"
#include "support/xvfb.h"

// Last: it removes Xlib's macros, which would clash with the headers above.
#include "support/xtest.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;
using linux_os::X11GlobalShortcuts;
using linux_os::X11InputHooks;

// Collects what a facility's thread reports and lets the test wait for it.
template <class T>
class Inbox {
 public:
  void add(T item) {
    {
      std::lock_guard lock(mu_);
      items_.push_back(std::move(item));
    }
    cv_.notify_all();
  }
  // Whatever came within `wait`.
  std::vector<T> after(std::chrono::milliseconds wait) {
    std::this_thread::sleep_for(wait);
    std::lock_guard lock(mu_);
    return std::exchange(items_, {});
  }
  // The items once there are n (or after the deadline), then whatever else comes within `settle`.
  std::vector<T> await(size_t n, std::chrono::milliseconds settle = 300ms) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, test::kBusyMachineDeadline, [&] { return items_.size() >= n; });
    lock.unlock();
    std::this_thread::sleep_for(settle);
    lock.lock();
    return std::exchange(items_, {});
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<T> items_;
};

class X11Hotkeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = new Xvfb(); }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    d_ = XOpenDisplay(display().c_str());
    ASSERT_NE(d_, nullptr) << "cannot open the display of Xvfb";
  }
  void TearDown() override {
    if (d_ != nullptr) XCloseDisplay(d_);
  }

  static const std::string& display() { return xvfb_->display(); }

  // Presses (or releases) the key of the keysym through XTest, as another program would.
  void key(KeySym sym, bool down) {
    KeyCode code = XKeysymToKeycode(d_, sym);
    ASSERT_NE(code, 0) << "no key for keysym " << sym;
    XTestFakeKeyEvent(d_, code, down ? 1 : 0, CurrentTime);
    XSync(d_, 0);
  }
  void keys(std::initializer_list<KeySym> syms, bool down) {
    for (KeySym sym : syms) key(sym, down);
  }

  static Xvfb* xvfb_;
  Display* d_ = nullptr;
};

Xvfb* X11Hotkeys::xvfb_ = nullptr;

using ShortcutEvent = std::pair<std::string, ShortcutState>;

TEST_F(X11Hotkeys, AHeldShortcutIsPressedAndReleasedOnceWhateverLocksAreOn) {
  auto shortcuts = X11GlobalShortcuts::open(display());
  ASSERT_TRUE(shortcuts) << shortcuts.error();
  Inbox<ShortcutEvent> inbox;
  (*shortcuts)->set_handler([&inbox](const Shortcut& s, ShortcutState state) {
    inbox.add({s.id(), state});
  });
  ASSERT_TRUE((*shortcuts)->register_shortcut("Ctrl+Alt+K"));
  const std::vector<ShortcutEvent> once = {{"Ctrl+Alt+K", ShortcutState::Pressed},
                                           {"Ctrl+Alt+K", ShortcutState::Released}};
  // Held long enough for the server's auto-repeat to start (660 ms), then with Num Lock and
  // Caps Lock on.
  for (bool locks : {false, true}) {
    if (locks) keys({XK_Num_Lock, XK_Caps_Lock}, true), keys({XK_Num_Lock, XK_Caps_Lock}, false);
    keys({XK_Control_L, XK_Alt_L, XK_k}, true);
    std::this_thread::sleep_for(1200ms);
    keys({XK_k, XK_Alt_L, XK_Control_L}, false);
    EXPECT_EQ(inbox.await(2), once) << (locks ? "with locks" : "without locks");
  }
  // Other keys, and the shortcut once it is gone, reach no handler.
  ASSERT_TRUE((*shortcuts)->unregister_shortcut("Ctrl+Alt+K"));
  keys({XK_Control_L, XK_Alt_L, XK_k}, true);
  keys({XK_k, XK_Alt_L, XK_Control_L}, false);
  keys({XK_k}, true);
  keys({XK_k}, false);
  EXPECT_TRUE(inbox.after(300ms).empty());
  keys({XK_Num_Lock, XK_Caps_Lock}, true);
  keys({XK_Num_Lock, XK_Caps_Lock}, false);
}

TEST_F(X11Hotkeys, AShortcutAnotherProgramGrabbedIsTaken) {
  auto first = X11GlobalShortcuts::open(display());
  auto second = X11GlobalShortcuts::open(display());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE((*first)->register_shortcut("Ctrl+Shift+J"));
  Status taken = (*second)->register_shortcut("Ctrl+Shift+J");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "Ctrl+Shift+J is taken by another program");
  EXPECT_FALSE((*second)->is_registered("Ctrl+Shift+J"));
  EXPECT_TRUE((*second)->register_shortcut("Ctrl+Shift+L"));  // the others still register
  EXPECT_FALSE((*first)->register_shortcut("ctrl+shift+j"));  // registered already
  ASSERT_TRUE((*first)->unregister_all());
  EXPECT_TRUE((*second)->register_shortcut("Ctrl+Shift+J"));
}

TEST_F(X11Hotkeys, TheHooksSeeKeysAndClicksAndTakeNothing) {
  auto shortcuts = X11GlobalShortcuts::open(display());
  ASSERT_TRUE(shortcuts);
  Inbox<ShortcutEvent> grabbed;
  (*shortcuts)->set_handler([&grabbed](const Shortcut& s, ShortcutState state) {
    grabbed.add({s.id(), state});
  });
  ASSERT_TRUE((*shortcuts)->register_shortcut("Alt+G"));
  X11InputHooks hooks(display());
  Inbox<InputEvent> seen;
  ASSERT_TRUE(hooks.start([&seen](const InputEvent& e) { seen.add(e); }));
  EXPECT_FALSE(hooks.start([](const InputEvent&) {}));  // one watcher at a time

  keys({XK_a}, true);
  keys({XK_a}, false);
  XTestFakeButtonEvent(d_, 1, 1, CurrentTime);
  XTestFakeButtonEvent(d_, 1, 0, CurrentTime);
  XSync(d_, 0);
  keys({XK_Alt_L, XK_g}, true);  // grabbed by the shortcut, and still seen
  keys({XK_g, XK_Alt_L}, false);
  // Everything here came through XTest: injected.
  using K = InputEventKind;
  const std::vector<InputEvent> expected = {
      {K::KeyDown, 'A', 0, true},      {K::KeyUp, 'A', 0, true},   {K::ButtonDown, 0, 1, true},
      {K::KeyDown, vk::kAlt, 0, true}, {K::KeyDown, 'G', 0, true}, {K::KeyUp, 'G', 0, true},
      {K::KeyUp, vk::kAlt, 0, true},
  };
  EXPECT_EQ(seen.await(expected.size()), expected);
  EXPECT_EQ(grabbed.await(2), (std::vector<ShortcutEvent>{{"Alt+G", ShortcutState::Pressed},
                                                          {"Alt+G", ShortcutState::Released}}));
  hooks.stop();
  keys({XK_a}, true);
  keys({XK_a}, false);
  EXPECT_TRUE(seen.after(300ms).empty());
}

TEST_F(X11Hotkeys, TheChordHeldWithXTestPressesAndReleasesTheMainKey) {
  X11InputHooks hooks(display());
  std::atomic<bool> enabled{true};
  LastInput last;
  RealClock clock;
  Inbox<std::string> calls;
  HotkeyActions actions;
  actions.press_dictation_hotkey = [&calls] { calls.add("press"); };
  actions.release_dictation_hotkey = [&calls] { calls.add("release"); };
  actions.cancel_dictation = [&calls] { calls.add("cancel"); };
  HotkeyThreads threads(&hooks, {&enabled, &last, &clock}, actions);
  ASSERT_TRUE(threads.watching());
  keys({XK_Control_L, XK_Super_L}, true);
  keys({XK_Super_L, XK_Control_L}, false);
  keys({XK_Super_R, XK_Control_R}, true);
  keys({XK_d}, true);
  keys({XK_d, XK_Control_R, XK_Super_R}, false);
  EXPECT_EQ(calls.await(4), (std::vector<std::string>{"press", "release", "press", "cancel"}));
  EXPECT_EQ(last.last(), std::nullopt);  // synthetic keys are not the user typing
}

}  // namespace
}  // namespace morvane::test
