// The setup step: data folder and user data, the filler words, the hot keys, the indicator, the
// autostart entry, the tray, the main window, the update loop and the catalogue migration.
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/update_host.h"
#include "platform/sim/updater_install.h"
#include "shell/harness.h"
#include "text/yo.h"
#include "update/update.h"
#include "util/http_client.h"

namespace morvane::test {
namespace {

using SetupStep = ShellTest;

const std::string kGermanFillers = "sozusagen, quasi, irgendwie, halt, weißt du, im Grunde";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(SetupStep, FirstStartPreparesEverythingAndShowsMainEvenInTheBackground) {
  system_language("de-DE");
  ASSERT_TRUE(setup({"/usr/bin/morvane", "--background"}).ok());

  EXPECT_TRUE(std::filesystem::is_directory(data_dir()));
  // Written once, by the catalogue migration, with the translated filler words.
  const std::string saved = settings_text();
  EXPECT_TRUE(contains(saved, "\n  \"model_catalog\": 1,\n")) << saved;
  EXPECT_TRUE(contains(saved, "\n  \"parasite_words\": \"" + kGermanFillers + "\",\n")) << saved;
  EXPECT_EQ(current_ui_language(), "de");

  EXPECT_TRUE(sim_.autostart.enabled());
  EXPECT_TRUE(sim_.tray.shown());
  auto indicator = windows_.record("indicator");
  EXPECT_FALSE(indicator->focusable);
  EXPECT_TRUE(indicator->ignore_cursor_events);
  EXPECT_FALSE(indicator->visible);
  EXPECT_EQ(
      windows_.requests(),
      (std::vector<std::string>{"set_focusable indicator", "set_ignore_cursor_events indicator",
                                "show main", "unminimize main", "set_focus main"}));
  auto main = windows_.record("main");
  EXPECT_TRUE(main->visible && main->focused);
  EXPECT_EQ(state().dictation.hotkey_error.get(), std::nullopt);
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(SetupStep, WatchesTheDesktopsInputForTheChordAndTheUsersTyping) {
  ASSERT_TRUE(setup().ok());
  EXPECT_TRUE(sim_.input_hooks.watching());
  clock_.advance(3s);
  sim_.input_hooks.key_down('A');
  EXPECT_EQ(state().dictation.last_input.last(), clock_.now());
  sim_.input_hooks.key_down(vk::kControl);
  sim_.input_hooks.key_down(vk::kLeftWin);
  EXPECT_EQ(sim_.input_hooks.masks(), 1);  // the chord went down
}

// The first dictation must not pay for building the ё dictionary: start-up builds it on a worker.
TEST_F(SetupStep, BuildsTheYoDictionaryInTheBackground) {
  ASSERT_TRUE(setup().ok());
  EXPECT_TRUE(eventually(yo_dictionary_ready));
}

TEST(BackgroundFlag, CountsOnlyTheExactArgumentAnywhere) {
  EXPECT_TRUE(has_background_flag({"morvane", "--background"}));
  EXPECT_TRUE(has_background_flag({"--background"}));  // even in the program's place
  EXPECT_TRUE(has_background_flag({"morvane", "x", "--background", "y"}));
  EXPECT_FALSE(has_background_flag({"morvane"}));
  EXPECT_FALSE(has_background_flag({"morvane", "--Background", "--background=1", "background"}));
}

struct StartCase {
  const char* name;
  std::string settings;  // settings.json before the start, "" for none
  std::vector<std::string> args;
  bool main_shown;
  bool autostart;
};

class SetupStart : public ShellTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SetupStart, ShowsMainAndEnablesAutostartUnlessOnboarded) {
  const StartCase& c = GetParam();
  if (!c.settings.empty()) write_settings(c.settings);
  ASSERT_TRUE(setup(c.args).ok());
  EXPECT_EQ(windows_.record("main")->visible, c.main_shown);
  auto requests = windows_.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "show main"), c.main_shown ? 1 : 0);
  EXPECT_EQ(sim_.autostart.enabled(), c.autostart);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupStart,
    ::testing::Values(StartCase{"FirstStart", "", {"morvane"}, true, true},
                      StartCase{
                          "FirstStartInTheBackground", "", {"morvane", "--background"}, true, true},
                      // A headless start (a server, a test) leaves the user's login alone.
                      StartCase{"FirstStartHeadless", "", {"morvane", "--headless"}, true, false},
                      StartCase{"Onboarded", R"({"onboarded": true})", {"morvane"}, true, false},
                      StartCase{"OnboardedInTheBackground",
                                R"({"onboarded": true})",
                                {"morvane", "--background"},
                                false,
                                false}),
    [](const auto& p) { return std::string(p.param.name); });

struct FillerCase {
  const char* name;
  std::string system_language;
  std::string settings;
  std::string fillers;  // in memory after setup; "" for the untouched default
};

class SetupFillers : public ShellTest, public ::testing::WithParamInterface<FillerCase> {};

TEST_P(SetupFillers, TranslatesOnlyTheUntouchedDefaultBeforeOnboarding) {
  const FillerCase& c = GetParam();
  system_language(c.system_language);
  write_settings(c.settings);
  ASSERT_TRUE(setup().ok());
  const std::string expected = c.fillers.empty() ? default_settings().parasite_words : c.fillers;
  EXPECT_EQ(settings_snapshot(*app_).parasite_words, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupFillers,
    ::testing::Values(
        FillerCase{"NotOnboarded", "de-DE", "{}", kGermanFillers},
        FillerCase{"ChangedByTheUser", "de-DE", R"({"parasite_words": "ähm"})", "ähm"},
        FillerCase{"Onboarded", "de-DE", R"({"onboarded": true})", ""},
        FillerCase{"RussianInterface", "ru-RU", "{}", ""},
        FillerCase{"LanguageFromTheSettings", "ru-RU", R"({"ui_language": "de"})", kGermanFillers}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SetupStep, MigratesTheCatalogueOnlyFromZero) {
  const std::string current = R"({"model_catalog": 2, "onboarded": true})";
  write_settings(current);
  ASSERT_TRUE(setup().ok());
  EXPECT_EQ(settings_text(), current);  // nothing written
  EXPECT_EQ(settings_snapshot(*app_).model_catalog, 2u);
}

// The App's interface language is in force while the App lives, from Russian before the
// settings to the setting's language (the desktop's for an empty one); its end puts back the
// language that was in force before it.
TEST(AppLanguage, InForceWhileTheAppLivesThenTheOneBeforeIt) {
  const InterfaceLanguage before("fr");
  sim::SimPlatform sim;
  Executor executor{1};
  {
    auto app = std::make_shared<App>(AppServices{sim.platform(), &executor});
    EXPECT_EQ(current_ui_language(), "ru");
    sim::SimSystemInfo info = sim.system.info();
    info.ui_language = "de-AT";
    sim.system.set_info(info);
    app->language().set("");
    EXPECT_EQ(t("Перевожу…"), "Übersetze…");
    app->language().set("ja");
    EXPECT_EQ(current_ui_language(), "ja");
  }
  EXPECT_EQ(current_ui_language(), "fr");
}

TEST_F(SetupStep, AFailedHotKeyIsLoggedAndKeptAndStartUpGoesOn) {
  system_language("ru-RU");
  sim_.shortcuts.refuse("Ctrl+Alt+V", "taken");
  sim_.shortcuts.refuse("Alt+1", "taken too");
  ASSERT_TRUE(setup().ok());
  const std::string error =
      "Не удалось назначить «Ctrl+Alt+V»: taken\nНе удалось назначить «Alt+1»: taken too";
  EXPECT_EQ(state().dictation.hotkey_error.get(), error);
  EXPECT_EQ(log_texts(), std::vector<std::string>{error});
  EXPECT_TRUE(sim_.shortcuts.is_registered("Ctrl+Alt+T"));
  EXPECT_TRUE(sim_.tray.shown());
}

TEST_F(SetupStep, FailsWithoutADataFolder) {
  SetupOptions options;
  options.data_dir = []() -> Result<std::filesystem::path> { return err("no home"); };
  Status failed = setup_app(app_, options);
  EXPECT_EQ(failed.ok() ? "" : failed.error(), "папка данных: no home");
  EXPECT_FALSE(app_->has_state());
}

TEST_F(SetupStep, FailsWhenTheTrayCannotBeBuilt) {
  TraySpec other{"other", TrayImage{1, 1, {0, 0, 0, 0}}, "", {}, false};
  ASSERT_TRUE(sim_.tray.show(other).ok());
  Status failed = setup();
  EXPECT_EQ(failed.ok() ? "" : failed.error(), "tray icon \"other\" is already shown");
  // Nothing after the tray ran.
  EXPECT_FALSE(windows_.record("main")->visible);
}

TEST_F(SetupStep, FailsWithoutAWindowIconForTheTray) {
  SetupOptions options;
  options.data_dir = [this]() -> Result<std::filesystem::path> { return data_dir(); };
  Status failed = setup_app(app_, options);
  EXPECT_EQ(failed.ok() ? "" : failed.error(), "значок");
  EXPECT_FALSE(sim_.tray.shown());
}

TEST_F(SetupStep, StartsTheUpdateLoop) {
  // A feed address the cycle refuses at once: the check fails without any request.
  std::unique_ptr<HttpClient> http = make_curl_client();
  sim::SimUpdaterInstall installer;
  ProgramUpdateHost host(app_);
  UpdateEnv env{*http, clock_, installer, windows_, host, UpdaterConfig{}, "0.3.1"};
  env.feed_override = [] { return std::optional<std::string>("http://updates.invalid/x.json"); };
  app_->set_update_env(std::make_shared<const UpdateEnv>(env));
  ASSERT_TRUE(setup().ok());

  // The program's timers wait on the same clock, so the loop's waits are looked for among them.
  auto waited = [this](Millis wait) {
    return eventually([&] {
      std::vector<Millis> waits = clock_.waits();
      return std::find(waits.begin(), waits.end(), wait) != waits.end();
    });
  };
  ASSERT_TRUE(waited(20s));
  clock_.advance(20s);
  EXPECT_TRUE(waited(86400s));  // checked, then asleep until the next day
  EXPECT_EQ(log_texts(), std::vector<std::string>{"update check failed: " +
                                                  std::string(kInsecureEndpointError)});
  // The loop ends before the environment it uses goes away; so do the media inbox's and the call
  // watch's.
  update_loop_stop_ = true;
  stop_media(app_->state().media);
  app_->state().meetings.call_watch.stop();
  clock_.await_no_waiters();
}

}  // namespace
}  // namespace morvane::test
