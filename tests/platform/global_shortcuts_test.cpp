#include <gtest/gtest.h>

#include "platform/sim/global_shortcuts.h"

namespace morvane {
namespace {

TEST(ShortcutNotation, SpellingsOfOneShortcutShareTheCanonicalId) {
  struct Case {
    const char* text;
    const char* id;
  };
  for (const Case& c : {
           Case{"Ctrl+Alt+V", "Ctrl+Alt+V"},
           Case{"alt+ctrl+v", "Ctrl+Alt+V"},
           Case{" Control + Shift + KeyK ", "Ctrl+Shift+K"},
           Case{"Ctrl+Shift+Super+K", "Ctrl+Shift+Super+K"},
           Case{"Win+Digit1", "Super+1"},
           Case{"Alt+1", "Alt+1"},
           Case{"F9", "F9"},
           Case{"Shift+f24", "Shift+F24"},
           Case{"Ctrl+Alt+Space", "Ctrl+Alt+Space"},
           Case{"Escape", "Escape"},
           Case{"Esc", "Escape"},
           Case{"Meta+Up", "Super+ArrowUp"},
           Case{"Ctrl+Numpad1", "Ctrl+Numpad1"},
           Case{"Ctrl+ArrowLeft", "Ctrl+ArrowLeft"},
           Case{"Ctrl+-", "Ctrl+Minus"},
       }) {
    Result<Shortcut> parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->id(), c.id) << c.text;
  }
}

TEST(ShortcutNotation, TextsThatNameNoShortcutAreRefusedWithAReason) {
  for (const char* text : {"", "  ", "Ctrl+Win", "Ctrl+Alt", "Ctrl+A+B", "Ctrl++", "Ctrl+Foo", "F0",
                           "F25", "Ctrl+Alt+Пробел"}) {
    Result<Shortcut> parsed = parse_shortcut(text);
    EXPECT_FALSE(parsed) << text;
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
}

TEST(GlobalShortcuts, RegistrationIsPerShortcutNotPerSpelling) {
  sim::SimGlobalShortcuts keys;
  ASSERT_TRUE(keys.register_shortcut("Ctrl+Alt+V"));
  Status again = keys.register_shortcut("ctrl+alt+v");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Ctrl+Alt+V is already registered");
  EXPECT_TRUE(keys.is_registered("Alt+Ctrl+V"));
  EXPECT_FALSE(keys.register_shortcut("Ctrl+Win"));
  ASSERT_TRUE(keys.register_shortcut("Alt+1"));
  EXPECT_EQ(keys.registered(), (std::vector<std::string>{"Ctrl+Alt+V", "Alt+1"}));

  EXPECT_TRUE(keys.unregister_shortcut("Ctrl+Alt+V"));
  EXPECT_FALSE(keys.unregister_shortcut("Ctrl+Alt+V"));
  EXPECT_TRUE(keys.unregister_all());
  EXPECT_TRUE(keys.registered().empty());
}

TEST(GlobalShortcuts, RefusedShortcutFailsWithTheReasonAndOthersStillRegister) {
  sim::SimGlobalShortcuts keys;
  keys.refuse("Alt+1", "taken by another program");
  Status refused = keys.register_shortcut("alt+Digit1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "taken by another program");
  EXPECT_TRUE(keys.register_shortcut("Alt+2"));
  EXPECT_FALSE(keys.is_registered("Alt+1"));
  keys.allow("Alt+1");
  EXPECT_TRUE(keys.register_shortcut("Alt+1"));
}

TEST(GlobalShortcuts, HandlerHearsPressAndReleaseOfRegisteredShortcutsOnly) {
  sim::SimGlobalShortcuts keys;
  std::vector<std::pair<std::string, ShortcutState>> heard;
  keys.set_handler([&](const Shortcut& s, ShortcutState state) {
    heard.emplace_back(s.id(), state);
    // Handlers register and unregister shortcuts themselves (the Escape key of a dictation).
    if (state == ShortcutState::Pressed) {
      EXPECT_TRUE(keys.register_shortcut("Escape"));
    }
  });
  ASSERT_TRUE(keys.register_shortcut("Ctrl+Alt+Space"));

  EXPECT_TRUE(keys.press("ctrl+alt+space"));
  EXPECT_TRUE(keys.release("Ctrl+Alt+Space"));
  EXPECT_FALSE(keys.press("Ctrl+Alt+T"));  // not registered: nothing heard
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, ShortcutState>>{
                       {"Ctrl+Alt+Space", ShortcutState::Pressed},
                       {"Ctrl+Alt+Space", ShortcutState::Released}}));
  EXPECT_TRUE(keys.is_registered("Escape"));
}

}  // namespace
}  // namespace morvane
