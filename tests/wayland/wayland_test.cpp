// The Wayland back-ends against a real headless sway that the test starts itself, with a
// Wayland-native GTK text window (GDK_BACKEND=wayland) that writes its field to a file: typing
// and Ctrl+V through the virtual keyboard, the data-control clipboard beside another clipboard
// client (wl-copy, wl-paste), and the focused window's app id. The keymap the virtual keyboard
// uploads is also checked on its own with xkbcommon.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/env.h"
#include "platform/linux/key_names.h"
#include "platform/linux/wayland_clipboard.h"
#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_keyboard.h"
#include "platform/linux/wayland_keymap.h"
#include "platform/linux/wayland_windows.h"
#include "support/eventually.h"
#include "support/headless_sway.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace morvane::test {
namespace {

using namespace linux_os;

// The keysym each keycode of the keymap gives, as a compositor compiles it.
uint32_t compiled_keysym(const std::string& keymap_text, uint32_t keycode) {
  xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* map = xkb_keymap_new_from_string(ctx, keymap_text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                               XKB_KEYMAP_COMPILE_NO_FLAGS);
  uint32_t sym = 0;
  if (map != nullptr) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(map, keycode, 0, 0, &syms) == 1) sym = syms[0];
    xkb_keymap_unref(map);
  }
  xkb_context_unref(ctx);
  return sym;
}

TEST(VirtualKeymap, EveryHeldKeysymIsOnItsKeycodeOnceCompiled) {
  VirtualKeymap keymap;
  const std::vector<uint32_t> first = {keysym_of_character(U'П'), keysym_of_character(U','),
                                       keysym_of_virtual_key(vk::kControl), keysym_of_character(U'é')};
  EXPECT_TRUE(keymap.hold(first));
  EXPECT_FALSE(keymap.hold({keysym_of_character(U',')}));  // already there: no new upload
  EXPECT_TRUE(keymap.hold({keysym_of_character(U'😀'), keysym_of_virtual_key(vk::kEnter)}));
  for (uint32_t sym : {keysym_of_character(U'П'), keysym_of_character(U','), keysym_of_virtual_key(vk::kControl),
                       keysym_of_character(U'é'), keysym_of_character(U'😀'), keysym_of_virtual_key(vk::kEnter)}) {
    auto code = keymap.keycode(sym);
    ASSERT_TRUE(code) << std::hex << sym;
    EXPECT_EQ(compiled_keysym(keymap.text(), *code), sym) << std::hex << sym;
  }
}

// The keys of shortcuts keep their keycodes through a start-over: a program may match Ctrl+V by
// the keycode of a keymap it read earlier.
TEST(VirtualKeymap, AFullKeymapStartsOverAroundItsFixedKeys) {
  const uint32_t control = keysym_of_virtual_key(vk::kControl), v = keysym_of_virtual_key('V');
  VirtualKeymap keymap({control, v});
  const auto control_code = keymap.keycode(control), v_code = keymap.keycode(v);
  ASSERT_TRUE(control_code && v_code);
  std::vector<uint32_t> many;
  for (char32_t c = U'一'; many.size() < VirtualKeymap::kCapacity - 2; ++c) {
    many.push_back(keysym_of_character(c));
  }
  EXPECT_TRUE(keymap.hold(many));
  const uint32_t extra = keysym_of_character(U'Ж');
  EXPECT_TRUE(keymap.hold({many.back(), extra}));
  EXPECT_TRUE(keymap.keycode(extra));
  EXPECT_TRUE(keymap.keycode(many.back()));
  EXPECT_FALSE(keymap.keycode(many.front()));
  EXPECT_EQ(keymap.keycode(control), control_code);
  EXPECT_EQ(keymap.keycode(v), v_code);
  for (uint32_t sym : {extra, control, v}) {
    EXPECT_EQ(compiled_keysym(keymap.text(), *keymap.keycode(sym)), sym) << std::hex << sym;
  }
}

// One compositor, one connection with its facilities (as the program keeps them for its life)
// and one text window for the whole suite; each test starts from an empty field.
class WaylandDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sway_ = new HeadlessSway();
    dir_ = new TempDir();
    if (!sway_->error().empty()) return;
    std::filesystem::create_directories(*dir_ / "run");
    std::filesystem::permissions(*dir_ / "run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (*dir_ / "run").c_str(), 1);
    setenv("WAYLAND_DISPLAY", sway_->display().c_str(), 1);
    setenv("GDK_BACKEND", "wayland", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("DISPLAY");
    error_ = open_facilities();
    window_ = start({MORVANE_TEXT_WINDOW, (*dir_ / "field.txt").string()},
                    (*dir_ / "window.log").string());
  }
  static std::string open_facilities() {
    auto connection = WaylandConnection::open(process_env());
    if (!connection) return connection.error();
    connection_ = connection->release();
    auto keyboard = WaylandKeyboardInput::open(*connection_);
    if (!keyboard) return keyboard.error();
    keyboard_ = keyboard->release();
    auto clipboard = WaylandClipboard::open(*connection_);
    if (!clipboard) return clipboard.error();
    clipboard_ = clipboard->release();
    auto windows = WaylandAppWindows::open(*connection_);
    if (!windows) return windows.error();
    windows_ = windows->release();
    return "";
  }
  static void TearDownTestSuite() {
    stop(window_);
    delete windows_;
    delete clipboard_;
    delete keyboard_;
    delete connection_;
    delete dir_;
    delete sway_;
  }

  void SetUp() override {
    ASSERT_TRUE(sway_->error().empty()) << sway_->error();
    ASSERT_TRUE(error_.empty()) << error_;
    ASSERT_GT(window_, 0) << "the text window did not start";
    ASSERT_TRUE(eventually([&] { return windows_->foreground_window() != kNoWindow; }))
        << "the text window did not get the focus\n"
        << read_file(*dir_ / "window.log") << sway_->log();
    // Select all and delete: an empty field, through the virtual keyboard's modifiers.
    ASSERT_TRUE(keyboard_->send_keys({{vk::kControl, true},
                                      {VirtualKey('A'), true},
                                      {VirtualKey('A'), false},
                                      {vk::kControl, false},
                                      {vk::kBackspace, true},
                                      {vk::kBackspace, false}}));
    ASSERT_TRUE(eventually([] { return field().empty(); })) << field();
  }

  static std::string field() { return read_file(*dir_ / "field.txt"); }
  // A clipboard client of the compositor's other than ours.
  static std::string paste_elsewhere() {
    const std::string out = (*dir_ / "pasted.txt").string();
    std::filesystem::remove(out);
    pid_t pid = start({"sh", "-c", "wl-paste --no-newline > " + out});
    wait_until_gone(pid);
    stop(pid);
    return read_file(out);
  }
  static bool copy_elsewhere(const std::string& text) {
    pid_t pid = start({"wl-copy", "--", text});
    const bool ended = wait_until_gone(pid);
    stop(pid);
    return ended;
  }
  std::vector<KeyEvent> typed(const std::u32string& text) {
    std::vector<KeyEvent> events;
    for (char32_t c : text) {
      events.push_back({0, true, c});
      events.push_back({0, false, c});
    }
    return events;
  }

  static inline HeadlessSway* sway_ = nullptr;
  static inline TempDir* dir_ = nullptr;
  static inline std::string error_;
  static inline pid_t window_ = -1;
  static inline WaylandConnection* connection_ = nullptr;
  static inline WaylandKeyboardInput* keyboard_ = nullptr;
  static inline WaylandClipboard* clipboard_ = nullptr;
  static inline WaylandAppWindows* windows_ = nullptr;
};

// The whole text must arrive: the first key after a keymap upload is the one a compositor drops.
TEST_F(WaylandDesktop, TheVirtualKeyboardTypesEveryCharacter) {
  const std::vector<std::pair<std::u32string, std::string>> cases = {
      {U"Привет, мир", "Привет, мир"},
      {U"Latin 0123456789 .,;:!?-()\"'/@#%&*+=<>[]{}_~ Ёё",
       "Latin 0123456789 .,;:!?-()\"'/@#%&*+=<>[]{}_~ Ёё"},
  };
  std::string expected;
  for (const auto& [text, utf8] : cases) {
    ASSERT_TRUE(keyboard_->send_keys(typed(text)));
    expected += utf8;
    EXPECT_TRUE(eventually([&] { return field() == expected; }))
        << "field: '" << field() << "', expected: '" << expected << "'";
  }
}

TEST_F(WaylandDesktop, CtrlVThroughTheVirtualKeyboardPastesTheClipboard) {
  ASSERT_TRUE(clipboard_->set_text("Вставка из буфера 42"));
  ASSERT_TRUE(keyboard_->send_keys({{vk::kControl, true},
                                    {VirtualKey('V'), true},
                                    {VirtualKey('V'), false},
                                    {vk::kControl, false}}));
  EXPECT_TRUE(eventually([] { return field() == "Вставка из буфера 42"; }))
      << "field: " << field() << "\n"
      << [] {
           std::string log = read_file(*dir_ / "window.log");
           std::string out;
           size_t at = 0;
           while ((at = log.find("data_", at)) != std::string::npos) {
             out += log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at));
             ++at;
           }
           return out;
         }();
}

TEST_F(WaylandDesktop, TheDataControlClipboardFollowsEveryChangeAndGivesTheTextBack) {
  ASSERT_TRUE(copy_elsewhere("the user's text"));
  ASSERT_TRUE(eventually([&] { return clipboard_->text() == "the user's text"; }));
  const uint32_t users = clipboard_->sequence();

  ASSERT_TRUE(clipboard_->set_text("диктовка"));
  const uint32_t ours = clipboard_->sequence();
  EXPECT_NE(ours, users);
  EXPECT_EQ(clipboard_->text(), "диктовка");
  EXPECT_EQ(paste_elsewhere(), "диктовка");
  EXPECT_EQ(clipboard_->sequence(), ours) << "reading moved the sequence";

  // Giving the user's text back is another change, and other programs see it.
  ASSERT_TRUE(clipboard_->set_text("the user's text"));
  EXPECT_NE(clipboard_->sequence(), ours);
  EXPECT_EQ(paste_elsewhere(), "the user's text");

  const uint32_t before = clipboard_->sequence();
  ASSERT_TRUE(copy_elsewhere("copied later"));
  EXPECT_TRUE(eventually([&] { return clipboard_->sequence() != before; }));
  EXPECT_EQ(clipboard_->text(), "copied later");

  ASSERT_TRUE(clipboard_->clear());
  EXPECT_EQ(clipboard_->text(), std::nullopt);
}

TEST_F(WaylandDesktop, TheFocusedWindowsAppIdIsItsProgramName) {
  const WindowHandle front = windows_->foreground_window();
  const std::optional<std::string> name = windows_->window_exe_name(front);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "morvane-text-window");
  bool listed = false;
  for (const TopLevelWindow& w : windows_->top_level_windows()) {
    listed = listed || (w.handle == front && w.title == "Test field - Text Window");
  }
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace morvane::test
