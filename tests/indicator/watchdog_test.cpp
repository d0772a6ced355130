/*
 * Drives the recording indicator's show-again watchdog and the level meter on a simulated clock,
 * and judges both by the events the windows were sent. The tests put the window and the dictation
 * phase into a state, start the code under test, move time forward with advance, and wait with
 * until for the expected event. Where nothing more may happen, settle runs before the counts are
 * read, since a count taken too early would pass without proving anything.
 */
#include <algorithm>

#include "app/level_meter.h"
#include "fixture.h"
#include "util/log.h"

namespace morvane::test {
namespace {

constexpr const char* kReshowLog = "indicator: not visible after show — showing again";

int reshow_log_lines(const LogRing& ring) {
  auto lines = ring.snapshot();
  // Compares only the end of each line, so whatever the log puts before the message does not
  // matter.
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(kReshowLog); }));
}

class Watchdog : public IndicatorTest {
 protected:
  LogRing log_;
  // Every test starts in a recording, because the watchdog does nothing in another phase; tests
  // that need one change it themselves.
  Watchdog() { set_phase(DictationPhase::Recording); }
  size_t phase_events() const { return windows_.sent_events("phase").size(); }
};

TEST_F(Watchdog, ShowsAWindowTheSystemDidNotShowAtMostThreeTimes) {
  set_style("mini");
  start_reshow_indicator(app_);
  for (size_t attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_FALSE(visible());
    advance(250);
    // The phase event marks a finished attempt, so visibility is checked only after it arrives.
    // Hiding the window again then sets up the next attempt: hidden at 0, 250 and 500 ms, shown
    // after each wait.
    until([&] { return phase_events() == attempt; });
    EXPECT_TRUE(visible());
    ASSERT_TRUE(windows_.hide("indicator"));  // the system hides it again
  }
  // A fourth interval passes with the window hidden again, yet both counts must stay at 3.
  advance(250);
  settle();
  EXPECT_EQ(phase_events(), 3u);
  EXPECT_EQ(reshow_log_lines(log_), 3);
  // Each attempt restyles the window for the recording.
  EXPECT_EQ(windows_.record("indicator")->size, (LogicalSize{150, 56}));
  EXPECT_EQ(windows_.sent_events("style").size(), 3u);
}

TEST_F(Watchdog, ARecordingStartShowsAndWatchesTheWindowUnlessTheStyleIsHidden) {
  struct Case {
    const char* style;
    bool shown;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"mini", true, {R"(style ["mini",0.7])", "phase 1"}},
      {"hidden", false, {R"(style ["hidden",0.7])", "phase 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    set_style(c.style);
    ASSERT_TRUE(windows_.hide("indicator"));
    // The previous case ended in Processing, so the phase is set back. Events are cleared after
    // this setup, leaving only what the call below sends.
    set_phase(DictationPhase::Recording);
    windows_.clear_sent_events();
    show_recording_indicator(app_);
    EXPECT_EQ(visible(), c.shown);
    const LogicalSize size = c.shown ? LogicalSize{150, 56} : LogicalSize{300, 64};
    EXPECT_EQ(windows_.record("indicator")->size, size);
    EXPECT_EQ(indicator_events(), c.events);
    // Only a shown window is watched: the system hides it, the watchdog shows it again.
    if (c.shown) {
      ASSERT_TRUE(windows_.hide("indicator"));
    }
    advance(250);
    if (c.shown) until([&] { return phase_events() == 2; });
    // Ending the recording stops further attempts, so the 500 ms that follow add no event: 2
    // remain for mini (the start and one repeat), 1 for hidden.
    set_phase(DictationPhase::Processing);
    advance(500);
    settle();
    EXPECT_EQ(visible(), c.shown);
    EXPECT_EQ(phase_events(), c.shown ? 2u : 1u);
    send_indicator_phase(*app_, DictationPhase::Processing);
    EXPECT_EQ(indicator_events().back(), "phase 2");
  }
}

TEST_F(Watchdog, StopsAtTheFirstAttemptThatNeedsNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"window visible", [&] { ASSERT_TRUE(windows_.show("indicator")); }},
      {"recording over", [&] { set_phase(DictationPhase::Processing); }},
      {"window gone", [&] { ASSERT_TRUE(windows_.close("indicator")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that closed the window would leave none for the next one to hide.
    if (!windows_.exists("indicator")) {
      ASSERT_TRUE(windows_.create(indicator_window_definition()));
    }
    ASSERT_TRUE(windows_.hide("indicator"));
    set_phase(DictationPhase::Recording);
    // Runs after the window is hidden and the phase is Recording, so each case removes just one
    // reason to show the window again.
    c.arrange();
    start_reshow_indicator(app_);
    advance(250);
    settle();
    // Events and log are not cleared between cases, so zero here covers the earlier cases too.
    EXPECT_EQ(phase_events(), 0u);
    EXPECT_EQ(reshow_log_lines(log_), 0);
  }
}

TEST(LevelMeter, SecondsSinceTheRecordingStarted) {
  const SteadyTime t0 = SteadyTime{} + std::chrono::seconds(100);
  EXPECT_EQ(seconds_since(std::nullopt, t0), 0.0f);
  // A start later than now gives zero, not a negative time.
  EXPECT_EQ(seconds_since(t0 + std::chrono::seconds(1), t0), 0.0f);
  EXPECT_EQ(seconds_since(t0, t0 + std::chrono::milliseconds(2500)), 2.5f);
  // Near 61 a float's steps are about 4 microseconds, so the extra nanosecond vanishes.
  EXPECT_EQ(seconds_since(t0, t0 + std::chrono::seconds(61) + std::chrono::nanoseconds(1)), 61.0f);
}

TEST_F(Watchdog, LevelMeterReportsEvery50MsWhileRecording) {
  state().dictation.recording_started_at.set(sim_.clock.now());
  state().dictation.recorder.lock()->level->level = 0.5f;
  advance(1250);
  std::atomic<int> stops{0};
  start_level_meter(app_, [&](const AppHandle&) { ++stops; });
  until([&] { return windows_.sent_events("level").size() == 1; });  // at once
  // Time may move only once the meter is waiting on the clock; otherwise it could start its wait
  // after the advance and miss it.
  sim_.clock.await_waiters(1);
  state().dictation.recorder.lock()->level->level = 0.25f;
  advance(50);
  until([&] { return windows_.sent_events("level").size() == 2; });
  sim_.clock.await_waiters(1);
  set_phase(DictationPhase::Processing);
  advance(50);  // the meter ends within one interval
  settle();
  // The second number is seconds since the start: 1250 ms gives 1.25, and 50 ms more gives 1.3. A
  // phase change ends the meter without calling the stop callback.
  EXPECT_EQ(indicator_events(), (std::vector<std::string>{"level [0.5,1.25]", "level [0.25,1.3]"}));
  EXPECT_EQ(stops, 0);
}

TEST_F(Watchdog, LevelMeterEndsTheRecordingWhenTheMicrophoneFails) {
  state().dictation.recorder.lock()->stream_failed->store(true);
  std::atomic<int> stops{0};
  start_level_meter(app_, [&](const AppHandle& app) {
    ++stops;
    EXPECT_EQ(app.get(), app_.get());
  });
  // Without any time passing: the recording stops and a notice says why.
  until([&] { return windows_.sent_events("notice").size() == 1; });
  settle(1);  // the notice's hide timer still runs
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(windows_.sent_events("level").empty());
}

}  // namespace
}  // namespace morvane::test
