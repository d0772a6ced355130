// Call detection on the simulated microphone users under the fake clock: which programs count
// as a call, the prompt once per call with its address and corner, the 8-second forgetting, the
// automatic start and stop, and the watch thread's 3-second rhythm.
#include <gtest/gtest.h>

#include "meetings/call_watch.h"
#include "meetings/fake_host.h"
#include "meetings/meeting_recorder.h"
#include "meetings/meetings.h"
#include "util/i18n.h"
#include "web/window_placement.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

TEST(CallDetection, TheFirstListedCallProgramDecidesAndTheProgramItselfIsSkipped) {
  // The order of the keys outranks the order of the program table: with "firefox" before "zoom"
  // the answer is Firefox. The program's own executable is passed over both as a full path and as
  // a bare name, and a key that matches no row, such as "parecord", gives no call.
  const struct {
    std::vector<std::string> keys;
    std::optional<std::string> name;
  } cases[] = {
      {{"c:#program files#zoom#bin#zoom.exe"}, "Zoom"},
      {{"msteams_8wekyb3d8bbwe"}, "Teams"},
      {{"microsoftteams_8wekyb3d8bbwe"}, std::nullopt},
      {{"c:#apps#morvane.exe"}, std::nullopt},
      {{"morvane", "parecord"}, std::nullopt},
      {{"firefox", "zoom"}, "Firefox"},    // the first program listed
      {{"chrome.exe"}, "Chrome"},          // the earlier row of the table
      {{"telegram-desktop"}, "Telegram"},  // Linux executables
      {{"yandex_browser"}, "Яндекс Браузер"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_call_app(c.keys), c.name) << c.keys.size();
}

TEST(CallDetection, MicrophoneUsersAreKeyedByTheirLowerCasedExecutableElseTheirName) {
  sim::SimMicrophoneUsers users;
  // The second field is the executable. "Zoom" is lower-cased and wins over the display name, the
  // empty executable falls back to "telegram desktop", and an entry with neither is left out.
  users.set_users({{"Zoom Meetings", "Zoom"}, {"Telegram Desktop", ""}, {"", ""}});
  EXPECT_EQ(apps_using_microphone(&users), (std::vector<std::string>{"zoom", "telegram desktop"}));
  // A failed query and a missing source both read as nobody using the microphone, so callers get
  // an empty list and no error to handle.
  users.fail("no sound server");
  EXPECT_TRUE(apps_using_microphone(&users).empty());
  EXPECT_TRUE(apps_using_microphone(nullptr).empty());
}

TEST(CornerWindow, SitsTwentyLogicalPixelsFromTheTopRightOfTheWholeMonitor) {
  // The logical width and margin are added, scaled and truncated, then taken from the monitor's
  // right edge: (360 + 20) * 1.5 = 570 and 100 + 2560 - 570 = 2090. The first row has a work area
  // starting at y = 40, yet the window sits at 20, because the whole monitor is the reference.
  const struct {
    MonitorInfo monitor;
    double width;
    PhysicalPosition at;
  } cases[] = {
      {{{0, 0}, {1920, 1080}, {0, 40}, {1920, 1040}, 1.0}, 360, {1540, 20}},
      {{{100, -50}, {2560, 1440}, {}, {}, 1.5}, 360, {2090, -20}},  // 570 and 30 physical
      {{{0, 0}, {3000, 2000}, {}, {}, 1.25}, 260, {2650, 25}},
      {{{0, 0}, {1366, 768}, {}, {}, 1.1},
       260,
       {1058, 22}},  // 308.0000…04 and 22.0000…02 truncated
  };
  for (const auto& c : cases) EXPECT_EQ(corner_window_position(c.monitor, c.width), c.at);

  const WindowDefinition d = call_prompt_window_definition("Zoom");
  EXPECT_EQ(d.title, "Morvane");
  // The prompt does not take the focus when it opens, so typing elsewhere goes on, but it can
  // still be focused afterwards.
  EXPECT_FALSE(d.resizable || d.decorations || d.shadow || d.focus || d.always_on_bottom);
  EXPECT_TRUE(d.transparent && d.always_on_top && d.skip_taskbar && d.visible && d.focusable);
}

class CallWatch : public ::testing::Test {
 protected:
  CallWatch() {
    // The scale of 2 makes logical and physical pixels differ, so a position computed without
    // scaling would fail. The microphone on the next line gives recordings a track; without any
    // device a start is refused.
    host_->sim.windows.set_primary_monitor(MonitorInfo{{0, 0}, {1920, 1080}, {}, {}, 2.0});
    host_->sim.audio_capture.add_microphone("Mic", {1, 16000, SampleFormat::I16, ""});
  }
  ~CallWatch() override { host_->shut_down(); }

  void using_mic(std::vector<MicrophoneUser> users) {
    host_->sim.microphone_users.set_users(std::move(users));
  }
  // One pass of the watch, then time moves on by the watch's interval.
  void pass() {
    // The pass looks first and the clock moves afterwards, so the n-th pass of a fresh test sees
    // the time (n - 1) * 3 s. The second counts in the tests below rest on this.
    call_watch_pass(*host_, tracker_);
    clock_.advance(kCallWatchInterval);
  }
  void passes(int n) {
    for (int i = 0; i < n; ++i) pass();
  }
  int prompts_opened() {
    int n = 0;
    // Creation requests are counted, not open windows, so a prompt that closed and opened again
    // counts twice.
    for (const std::string& r : host_->sim.windows.requests()) n += r == "create callprompt";
    return n;
  }
  bool prompt_open() { return host_->sim.windows.exists("callprompt"); }
  bool recording() { return recording_status(host_->state, clock_).has_value(); }

  std::shared_ptr<FakeRecorderHost> host_ = std::make_shared<FakeRecorderHost>();
  // Refers to the clock inside host_, so it has to be declared after it: members are initialised
  // in declaration order.
  FakeClock& clock_ = host_->sim.clock;
  // Carries the current call and the start of its absence from one pass to the next; a fresh
  // tracker would treat every pass as a new call.
  CallTracker tracker_;
  const MicrophoneUser zoom_{"Zoom Meetings", "zoom"};
};

TEST_F(CallWatch, AsksOncePerCallAndIgnoresSixSecondsAway) {
  using_mic({zoom_});
  passes(4);
  EXPECT_EQ(prompts_opened(), 1);
  ASSERT_TRUE(prompt_open());
  const auto prompt = host_->sim.windows.record("callprompt");
  EXPECT_EQ(prompt->definition.url, "prompt.html?app=Zoom");
  EXPECT_EQ(prompt->definition.width, 360);
  EXPECT_EQ(prompt->definition.height, 118);
  // (360 + 20) * 2 = 760 physical pixels from the right edge, and 20 * 2 = 40 from the top.
  EXPECT_EQ(prompt->position, (PhysicalPosition{1920 - 760, 40}));
  EXPECT_EQ(host_->state.prompted_call_app.get(), "Zoom");

  using_mic({});  // away for two passes (6 s), then back
  passes(2);
  using_mic({{"Firefox", "firefox"}});  // another call program keeps the call going
  passes(2);
  EXPECT_EQ(prompts_opened(), 1);
  EXPECT_TRUE(prompt_open());
  // The call keeps the name it started with, although Firefox is now the program using the
  // microphone.
  EXPECT_EQ(tracker_.current, "Zoom");
}

TEST_F(CallWatch, ACallAwayForTwelveSecondsIsForgottenAndAsksAgainWhenItComesBack) {
  using_mic({zoom_});
  pass();
  using_mic({});
  passes(3);  // 3, 6 and 9 s: missing for up to 6 s
  EXPECT_TRUE(prompt_open());
  EXPECT_EQ(tracker_.current, "Zoom");
  // The absence counts from the first empty pass at 3 s, not from the last sighting at 0 s. This
  // pass runs at 12 s, so 9 s have gone by, the first multiple of the interval beyond the 8-second
  // limit.
  pass();  // missing for 9 s
  EXPECT_FALSE(prompt_open());
  EXPECT_FALSE(host_->state.prompted_call_app.get());
  // Both fields are cleared together, so the same program coming back counts as a new call and is
  // asked about again.
  EXPECT_FALSE(tracker_.current);
  EXPECT_FALSE(tracker_.gone_since);

  using_mic({zoom_});
  pass();
  EXPECT_EQ(prompts_opened(), 2);
  EXPECT_EQ(host_->sim.windows.record("callprompt")->definition.url, "prompt.html?app=Zoom");
}

TEST_F(CallWatch, ThePromptClosesByItselfAfterTwentyFiveSeconds) {
  using_mic({zoom_});
  pass();
  ASSERT_TRUE(prompt_open());
  // pass() has already moved the clock 3 s beyond the opening, hence 3 + 21 = 24.
  clock_.advance(21s);  // 24 s after it opened
  EXPECT_TRUE(prompt_open());
  clock_.advance(1s);
  // Polled, because the closing need not be finished when advance() returns.
  EXPECT_TRUE(eventually([&] { return !prompt_open(); }));
}

TEST_F(CallWatch, AlwaysStartsARecordingAndAutoStopEndsItWhenTheCallIsForgotten) {
  host_->shared.live_settings.meeting_auto = "always";
  using_mic({zoom_});
  pass();
  ASSERT_TRUE(recording());
  EXPECT_EQ(host_->meetings().at(0).app, "Zoom");
  EXPECT_EQ(prompts_opened(), 0);
  // Later passes see the same call and must not start a second meeting.
  passes(3);
  EXPECT_EQ(host_->meetings().size(), 1u);

  using_mic({});
  passes(3);
  EXPECT_TRUE(recording());
  pass();
  EXPECT_FALSE(recording());
  EXPECT_EQ(host_->meetings().at(0).status, "transcribing");
}

TEST_F(CallWatch, OffStillStopsAHandStartedRecordingButAutoStopOffKeepsIt) {
  host_->shared.live_settings.meeting_auto = "off";
  // The four empty passes of the first round make the tracker forget the call, so the second round
  // starts with a new one although the fixture is shared. The pass before the manual start
  // matters: a call has to be tracked before its end can stop anything.
  for (bool auto_stop : {true, false}) {
    host_->shared.live_settings.meeting_auto_stop = auto_stop;
    using_mic({zoom_});
    pass();
    ASSERT_TRUE(start_meeting(*host_, "Встреча").ok());
    using_mic({});
    passes(4);
    EXPECT_EQ(recording(), !auto_stop);
    EXPECT_EQ(prompts_opened(), 0);
    // Ends the recording that the round without auto-stop leaves running; in the other round it
    // has already stopped.
    stop_meeting(*host_);
  }
}

TEST_F(CallWatch, NoPromptWhileARecordingRuns) {
  ASSERT_TRUE(start_meeting(*host_, "Встреча").ok());
  using_mic({zoom_});
  passes(2);
  EXPECT_EQ(prompts_opened(), 0);
  EXPECT_EQ(host_->meetings().size(), 1u);
}

TEST_F(CallWatch, TheThreadLooksFirstThreeSecondsAfterItStartsAndThenEveryThree) {
  start_call_watch(*host_);
  // The thread must already be waiting on the fake clock before time moves, otherwise the advance
  // could pass before its wait begins and the first look would come late. The wait at the end of
  // each loop round serves the same purpose.
  clock_.await_waiters(1);
  EXPECT_EQ(host_->sim.microphone_users.queries(), 0);
  for (int i = 1; i <= 3; ++i) {
    clock_.advance(kCallWatchInterval);
    ASSERT_TRUE(eventually([&] { return host_->sim.microphone_users.queries() == i; }));
    clock_.await_waiters(1);
  }
  host_->state.call_watch.stop();
}

TEST(CallPrompt, TheNameIsEncodedByteByByte) {
  auto host = std::make_shared<FakeRecorderHost>();
  show_call_prompt(*host, "Яндекс Браузер");
  ASSERT_TRUE(host->sim.windows.exists("callprompt"));
  // The UTF-8 bytes are escaped one at a time, so "Я" becomes %D0%AF, and the space becomes %20
  // rather than a plus sign.
  EXPECT_EQ(host->sim.windows.record("callprompt")->definition.url,
            "prompt.html?app=%D0%AF%D0%BD%D0%B4%D0%B5%D0%BA%D1%81%20%D0%91%D1%80%D0%B0%D1%83%D0%B7"
            "%D0%B5%D1%80");
  host->shut_down();
}

}  // namespace
}  // namespace morvane::test
