/*
 * Drives the simulated tray as a user and as the program would: show a spec, click entries, change
 * the menu, and read the result back. The helpers build one valid spec, and the refusal tests each
 * spoil a single thing in a copy of it, so a refusal has one possible cause. A spec has to be
 * shown before its entries can be changed, and a tray can be shown once.
 */
#include <gtest/gtest.h>

#include "platform/sim/tray.h"

namespace morvane {
namespace {

// The icon is 16 by 16 pixels of four bytes, 1024 in all; the tray checks that size.
TrayMenuItem item(std::string id, std::string text = "x") {
  TrayMenuItem i;
  i.id = std::move(id);
  i.text = std::move(text);
  i.icon.assign(16 * 16 * 4, 0x80);
  return i;
}

// The id doubles as the text, since no test looks at the label.
TrayMenuItem check(std::string id, bool checked) {
  TrayMenuItem i;
  i.kind = TrayItemKind::Check;
  i.id = std::move(id);
  i.text = i.id;
  i.checked = checked;
  return i;
}

TrayMenuItem separator() {
  TrayMenuItem i;
  i.kind = TrayItemKind::Separator;
  return i;
}

// Six entries at the top level, with the two mode items one level down in the submenu. Tests rely
// on these positions and ids: "dictate" is at 0 and "modes" at 1.
TraySpec tray_spec() {
  TrayMenuItem modes;
  modes.kind = TrayItemKind::Submenu;
  modes.id = "modes";
  modes.text = "Режим";
  modes.children = {check("mode:plain", true), check("mode:email", false)};
  TraySpec spec;
  spec.id = "tray";
  spec.image = {32, 32, std::vector<uint8_t>(32 * 32 * 4, 0xff)};
  spec.tooltip = "Morvane";
  spec.menu = {item("dictate", "Начать запись"), modes,       separator(),
               check("private", false),          separator(), item("quit", "Выйти")};
  return spec;
}

class SimTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp also keeps the test body from running, so the tests can count on a
    // shown tray.
    ASSERT_TRUE(tray.show(tray_spec()));
    tray.set_menu_handler([this](const std::string& id) { clicked.push_back(id); });
  }
  sim::SimTray tray;
  std::vector<std::string> clicked;
};

TEST_F(SimTrayTest, ClickDeliversTheIdAndFlipsACheckItemLikeANativeMenu) {
  // The item sits inside the submenu, so this also shows that click searches below the top level.
  ASSERT_TRUE(tray.click("mode:email"));
  ASSERT_TRUE(tray.click("quit"));
  EXPECT_EQ(clicked, (std::vector<std::string>{"mode:email", "quit"}));
  EXPECT_TRUE(tray.item("mode:email")->checked);
  EXPECT_TRUE(tray.item("mode:plain")->checked);  // the program, not the menu, unchecks others
}

TEST(SimTray, EntriesThatCannotBeClickedAreRefusedWithoutReachingTheHandler) {
  sim::SimTray tray;
  TraySpec spec = tray_spec();
  spec.menu[0].enabled = false;  // "dictate"
  ASSERT_TRUE(tray.show(std::move(spec)));
  std::vector<std::string> clicked;
  tray.set_menu_handler([&clicked](const std::string& id) { clicked.push_back(id); });
  EXPECT_FALSE(tray.click("dictate"));
  // A submenu only opens its children; it is no entry to click itself.
  EXPECT_FALSE(tray.click("modes"));
  EXPECT_FALSE(tray.click("nope"));
  EXPECT_TRUE(clicked.empty());
}

TEST_F(SimTrayTest, LaterChangesAreReadBackAndTheRestartItemGoesOnTop) {
  // Menu changes come from inside the handler too; the tray must not hold its lock then.
  tray.set_menu_handler([this](const std::string& id) {
    // "private" starts unchecked and the click flips it to checked before the handler runs.
    // Setting it back to false here is what the check after the click finds; with the flip done
    // after the handler, it would end up checked.
    EXPECT_TRUE(tray.set_checked("private", false));
    EXPECT_TRUE(tray.set_text(id, "changed"));
  });
  ASSERT_TRUE(tray.click("private"));
  EXPECT_FALSE(tray.item("private")->checked);
  EXPECT_EQ(tray.item("private")->text, "changed");

  ASSERT_TRUE(tray.set_text("modes", "Mode"));
  EXPECT_FALSE(tray.set_checked("quit", true));  // no check item
  EXPECT_FALSE(tray.set_text("missing", "x"));
  ASSERT_TRUE(tray.insert(0, item("restart", "Новая версия готова")));
  ASSERT_TRUE(tray.set_tooltip("Новая версия готова"));
  EXPECT_FALSE(tray.insert(0, item("restart")));  // ids stay unique

  std::vector<TrayMenuItem> menu = tray.menu();
  // Six entries and the inserted one; the refused duplicate added nothing. "modes" has moved from
  // index 1 to 2.
  ASSERT_EQ(menu.size(), 7u);
  EXPECT_EQ(menu[0].id, "restart");
  EXPECT_EQ(menu[2].text, "Mode");
  EXPECT_EQ(tray.tooltip(), "Новая версия готова");
}

TEST_F(SimTrayTest, RightClickOpensTheMenuAndLeftClickReachesTheIconHandler) {
  std::vector<TrayIconEvent> events;
  tray.set_icon_handler([&](const TrayIconEvent& e) { events.push_back(e); });
  tray.left_click();
  // A left click belongs to the icon handler alone and must not open the menu.
  EXPECT_EQ(tray.menu_opened_count(), 0);
  ASSERT_EQ(events.size(), 2u);  // press and release of the left button
  EXPECT_EQ(events[1].button, TrayMouseButton::Left);
  EXPECT_EQ(events[1].state, TrayButtonState::Up);
  tray.right_click();
  EXPECT_EQ(tray.menu_opened_count(), 1);
}

TEST(TrayMenu, MalformedMenusAndImagesAreRefused) {
  sim::SimTray tray;
  EXPECT_FALSE(tray.set_text("dictate", "x"));  // nothing shown yet

  TraySpec dup = tray_spec();
  // The first "quit" is already in the spec, so this one repeats an id.
  dup.menu.push_back(item("quit"));
  EXPECT_FALSE(tray.show(dup));

  TraySpec no_id = tray_spec();
  // Only clickable entries need an id: the two separators in the same spec have none and are
  // accepted.
  no_id.menu.push_back(item(""));
  EXPECT_FALSE(tray.show(no_id));

  TraySpec bad_icon = tray_spec();
  // Ten bytes in place of the 1024 that the helper fills in.
  bad_icon.menu[0].icon.resize(10);
  EXPECT_FALSE(tray.show(bad_icon));

  TraySpec no_image = tray_spec();
  no_image.image = {};
  EXPECT_FALSE(tray.show(no_image));

  ASSERT_TRUE(tray.show(tray_spec()));
  // The same valid spec is refused the second time because the tray is already shown.
  EXPECT_FALSE(tray.show(tray_spec()));
}

}  // namespace
}  // namespace morvane
