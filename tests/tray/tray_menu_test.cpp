/*
 * Drives the tray menu on a simulated desktop and checks that its marks, texts and icons stay in
 * step with the program. A test clicks an item or emits a window event, then reads the result from
 * the simulated tray, from settings.json, from the settings in memory and from the events sent to
 * windows. The fixture starts with "plain" checked and private mode off. A settings change made in
 * the menu comes back to it through the "state" event, and a new language arrives through the
 * language event.
 */
#include "app/tray_menu.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings_change.h"
#include "app/shutdown.h"
#include "app/state_view.h"
#include "platform/sim/page_windows.h"
#include "platform/sim/sim_platform.h"
#include "store/data_store.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "update/update.h"
#include "util/executor.h"
#include "util/i18n.h"

namespace morvane::test {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// A mode missing from this list would go unseen by checked_modes(), so a stray second mark on it
// would not fail a test.
const std::vector<std::string> kModeIds = {"plain",      "message",     "email", "tasks",
                                           "promptChat", "promptMedia", "code"};

// A running App on the simulated desktop with its tray built and both listeners registered, as
// the setup step leaves it, and a hidden window "main".
class TrayMenu : public ::testing::Test {
 protected:
  // The window starts hidden, so when main_visible() turns true the action under test must have
  // shown it. The two arguments after the icon are the starting marks: private mode off and
  // "plain" checked.
  void SetUp() override {
    app_ = std::make_shared<App>(AppServices{sim_.platform(), &executor_});
    app_->manage_state(
        std::make_unique<AppState>(dir_.path(), load_data_files(dir_.path(), sim_.clock)));
    WindowDefinition main;
    main.label = "main";
    main.visible = false;
    ASSERT_TRUE(windows_.create(main));
    ASSERT_TRUE(build_tray(app_, TrayImage{1, 1, {40, 110, 220, 255}}, false, "plain"));
    listen_lang_changed(app_);
    listen_state(app_);
  }
  // The program's ordered end, so no thread of the App outlives the simulated desktop it uses.
  void TearDown() override { shut_down_program(app_, std::chrono::hours(1)); }

  // The result follows the order of kModeIds, so it compares directly with an expected list.
  // item() is dereferenced unchecked, which requires each mode to be present in the menu.
  std::vector<std::string> checked_modes() const {
    std::vector<std::string> on;
    for (const std::string& id : kModeIds) {
      if (sim_.tray.item("mode:" + id)->checked) on.push_back(id);
    }
    return on;
  }
  bool private_checked() const { return sim_.tray.item("private")->checked; }
  // Parsed anew from the disk on each call, so it shows what was really written and not what the
  // App holds in memory.
  Json settings_file() const { return Json::parse(read_file(dir_ / "settings.json")); }
  // The item must exist: "restart" may be asked for only after add_tray_restart_item().
  std::string text_of(std::string_view id) const { return sim_.tray.item(id)->text; }
  bool main_visible() const { return windows_.record("main")->visible; }

  // Members are destroyed in reverse order, so the App handle goes before the executor and the
  // desktop it was given, and the folder goes last. windows_ refers into sim_ and has to stay
  // below it.
  TempDir dir_;
  sim::SimPlatform sim_;
  sim::SimPageWindows& windows_ = sim_.windows;
  Executor executor_{1};
  AppHandle app_;
};

TEST_F(TrayMenu, StartsWithTheSettingsInForceAndNoRestartItem) {
  const TrayMenuItem modes = *sim_.tray.item("mode_menu");
  EXPECT_EQ(modes.kind, TrayItemKind::Submenu);
  EXPECT_EQ(modes.text, "Режим");
  ASSERT_EQ(modes.children.size(), 7u);
  EXPECT_EQ(modes.children[4].text, "Промт для ИИ-чата");
  EXPECT_EQ(checked_modes(), std::vector<std::string>{"plain"});
  EXPECT_FALSE(private_checked());
  EXPECT_EQ(text_of("paste_last"), "Вставить последний текст ещё раз");
  // 16 by 16 pixels at four bytes each make 1024 bytes. The check item "private" has no icon at
  // all.
  for (std::string_view id : {"dictate", "meeting", "go:archive", "quit"}) {
    EXPECT_EQ(sim_.tray.item(id)->icon.size(), 16u * 16u * 4u) << id;
  }
  EXPECT_TRUE(sim_.tray.item("private")->icon.empty());
  const TraySpec spec = sim_.tray.spec();
  EXPECT_EQ(spec.id, "tray");
  EXPECT_EQ(spec.tooltip, "Morvane");
  EXPECT_FALSE(spec.menu_on_left_click);
  EXPECT_FALSE(sim_.tray.item("restart"));  // waits until an update is ready
}

TEST_F(TrayMenu, ChoosingAModeStoresItAndLeavesExactlyThatOneChecked) {
  // Nothing waits after the click, so the test relies on the file, the settings in memory and the
  // state event all being up to date when click() returns.
  ASSERT_TRUE(sim_.tray.click("mode:email"));
  EXPECT_EQ(checked_modes(), std::vector<std::string>{"email"});
  EXPECT_EQ(settings_file()["dictation_mode"], "email");
  EXPECT_EQ(settings_snapshot(*app_).dictation_mode, "email");
  EXPECT_EQ(windows_.sent_events("state").back().payload["settings"]["dictation_mode"], "email");

  // Choosing the checked mode again: the native menu clears its mark, the state restores it.
  ASSERT_TRUE(sim_.tray.click("mode:email"));
  EXPECT_EQ(checked_modes(), std::vector<std::string>{"email"});
}

TEST_F(TrayMenu, PrivateTwiceRestoresTheValueWithFileAndMarkInStep) {
  // Private mode is off at the start, so the first click must give true and the second false. The
  // second round tells a toggle from a click that merely switches it on.
  for (bool expected : {true, false}) {
    ASSERT_TRUE(sim_.tray.click("private"));
    EXPECT_EQ(private_checked(), expected);
    EXPECT_EQ(settings_file()["private_mode"], expected);
    EXPECT_EQ(settings_snapshot(*app_).private_mode, expected);
    EXPECT_EQ(windows_.sent_events("state").back().payload["settings"]["private_mode"], expected);
  }
}

TEST_F(TrayMenu, ChecksFollowTheStatePayload) {
  // An empty modes list means that no mode stays checked. A string that names no mode clears the
  // marks, while a missing value or one of the wrong type leaves them: "nothing-like-it" gives an
  // empty list, 3 keeps "plain".
  struct Case {
    Json payload;
    bool private_mark;
    std::vector<std::string> modes;
  };
  // Each case starts from private off and "plain" checked.
  const std::vector<Case> cases = {
      {{{"settings", {{"private_mode", true}, {"dictation_mode", "code"}}}}, true, {"code"}},
      {{{"settings", {{"dictation_mode", "nothing-like-it"}}}}, false, {}},
      {{{"settings", {{"dictation_mode", "Plain"}}}}, false, {}},  // byte for byte
      {{{"phase", 1}}, false, {"plain"}},                          // no settings
      {{{"settings", {{"private_mode", "yes"}, {"dictation_mode", 3}}}}, false, {"plain"}},
      {{{"settings", "private_mode"}}, false, {"plain"}},
      {"not a state", false, {"plain"}},
  };
  for (const Case& c : cases) {
    // Resets the marks directly, without the event. The third case leaves no mode checked, so
    // without this the fourth would not find "plain".
    sync_tray_checks(*app_, {{"settings", {{"private_mode", false}, {"dictation_mode", "plain"}}}});
    windows_.emit(kStateEvent, c.payload);
    EXPECT_EQ(private_checked(), c.private_mark) << c.payload.dump();
    EXPECT_EQ(checked_modes(), c.modes) << c.payload.dump();
  }
  // The broadcast of a change made elsewhere (save_settings, the mode hot key) reaches the marks.
  {
    // The block ends the lock before the broadcast, which has to read these same settings.
    auto store = app_->state().store.lock();
    store->settings.dictation_mode = "tasks";
    store->settings.private_mode = true;
  }
  broadcast_state(*app_);
  EXPECT_EQ(checked_modes(), std::vector<std::string>{"tasks"});
  EXPECT_TRUE(private_checked());
}

TEST_F(TrayMenu, LanguageChangeTranslatesEveryItemButNotTheTooltip) {
  // The language is switched before the event goes out, so the new texts are in force when the
  // listener translates the items.
  app_->language().set("en");
  windows_.emit(kLangChangedEvent, "en");
  EXPECT_EQ(text_of("dictate"), "Start recording");
  EXPECT_EQ(text_of("check_update"), "Check for updates…");
  EXPECT_EQ(text_of("quit"), "Quit");
  EXPECT_EQ(text_of("private"), "Private mode");
  EXPECT_EQ(text_of("mode_menu"), "Mode");
  EXPECT_EQ(text_of("mode:plain"), "Plain");
  EXPECT_EQ(text_of("mode:code"), "Code");
  EXPECT_EQ(sim_.tray.tooltip(), "Morvane");

  // The waiting restart item was translated too, and follows the language once in the menu.
  add_tray_restart_item(*app_);
  EXPECT_EQ(text_of("restart"), "New version ready, restart Morvane");
  app_->language().set("ru");
  windows_.emit(kLangChangedEvent, "ru");
  EXPECT_EQ(text_of("restart"), "Новая версия готова, перезапустите Morvane");
  EXPECT_EQ(text_of("dictate"), "Начать запись");
}

TEST_F(TrayMenu, RestartItemGoesToTheTopOnce) {
  add_tray_restart_item(*app_);
  add_tray_restart_item(*app_);
  const std::vector<TrayMenuItem> menu = sim_.tray.menu();
  // The count includes one restart item; a second one would make it 18.
  ASSERT_EQ(menu.size(), 17u);
  EXPECT_EQ(menu[0].id, "restart");
  EXPECT_EQ(menu[0].text, "Новая версия готова, перезапустите Morvane");
  EXPECT_TRUE(menu[0].icon.empty());
  EXPECT_EQ(menu[1].id, "dictate");

  set_tray_tooltip(*app_, t(kUpdateReadyText));
  EXPECT_EQ(sim_.tray.tooltip(), "Новая версия готова, перезапустите Morvane");
}

TEST_F(TrayMenu, PagesAndLeftClickShowTheMainWindow) {
  ASSERT_TRUE(sim_.tray.click("go:archive"));
  EXPECT_TRUE(main_visible());
  const auto go = windows_.sent_events("go");
  // One event, addressed to "main" alone and not to every window.
  ASSERT_EQ(go.size(), 1u);
  EXPECT_EQ(go[0].label, "main");
  EXPECT_EQ(go[0].payload, "archive");

  // Hidden again before each way of opening, so that every check proves its own action. The right
  // click opens the menu without showing the window, and the left click does the opposite: the
  // menu count stays at 1.
  ASSERT_TRUE(windows_.hide("main"));
  sim_.tray.right_click();
  EXPECT_FALSE(main_visible());
  EXPECT_EQ(sim_.tray.menu_opened_count(), 1);
  sim_.tray.left_click();
  EXPECT_TRUE(main_visible());
  EXPECT_EQ(sim_.tray.menu_opened_count(), 1);

  ASSERT_TRUE(windows_.hide("main"));
  ASSERT_TRUE(sim_.tray.click("open"));
  EXPECT_TRUE(main_visible());
}

TEST_F(TrayMenu, TheMeetingItemStartsARecordingThatTheListAndTheMeetingsFileShow) {
  // Added before the click, so the recording has an input for mic.wav.
  sim_.audio_capture.add_microphone("Mic", {1, 16000, SampleFormat::I16, ""});
  ASSERT_TRUE(sim_.tray.click("meeting"));
  MeetingsState& meetings = app_->state().meetings;
  // The recording gets going on its own, so the test polls for the badge window. The checks below
  // need the list, the file and the folder to be there by the time it appears.
  ASSERT_TRUE(eventually([&] { return windows_.exists("badge"); }));
  const std::vector<Meeting> list = meetings.meeting_list.get();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].app, "Встреча");
  const Json file = Json::parse(read_file(dir_ / "meetings.json"));
  EXPECT_EQ(file[0]["id"], list[0].id);
  EXPECT_EQ(file[0]["status"], "recording");
  EXPECT_TRUE(fs::exists(dir_ / "Meetings" / list[0].id / "mic.wav"));
  // The slot is emptied before the sleepers are woken. A thread woken earlier could still find the
  // recording there and go back to sleep on a clock that nobody moves.
  meetings.meeting_recording.exchange(std::nullopt);  // ended without processing
  sim_.clock.wake_all();
}

}  // namespace
}  // namespace morvane::test
