/*
 * Checks how the indicator window is sized, placed, shown and hidden, and which events it is sent.
 * The geometry tests compare plain results for given monitors, while the others drive a running
 * App through notices, busy texts and previews. Time moves only when a test advances the simulated
 * clock. Hiding happens on timer threads, so a test advances the clock first and then settles
 * until the expected number of threads is left before it checks the outcome.
 */
#include <cmath>
#include <limits>

#include "fixture.h"

namespace morvane::test {
namespace {

TEST(IndicatorGeometry, SizesAndPlacesTheWindowPerStyle) {
  const MonitorInfo fhd{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.5};
  const MonitorInfo offset{{100, 50}, {2560, 1440}, {100, 50}, {2560, 1400}, 1.0};
  const MonitorInfo narrow{{0, 0}, {299, 600}, {0, 0}, {299, 600}, 1.0};
  struct Case {
    MonitorInfo monitor;
    const char* style;
    bool full_size;
    PhysicalSize physical;
    PhysicalPosition position;
  };
  // The expected numbers use the whole monitor, not its work area. At scale 1.5 the 300 x 64
  // window becomes 450 x 96, so x = (1920 - 450) / 2 = 735. The lower styles leave 110 logical
  // pixels below: y = 1080 - 96 - 165 = 819. "top" leaves 12 above: y = 18. A monitor's own origin
  // is added, as in 100 + (2560 - 300) / 2 = 1230.
  const Case cases[] = {
      {fhd, "top", false, {450, 96}, {735, 18}},
      {fhd, "glass", false, {450, 96}, {735, 819}},
      {fhd, "classic", false, {450, 96}, {735, 819}},
      {fhd, "hidden", false, {450, 96}, {735, 819}},
      {fhd, "mini", false, {225, 84}, {847, 831}},  // a recording in the small style
      {fhd, "mini", true, {450, 96}, {735, 819}},   // a notice is always full size
      {fhd, "Mini", false, {450, 96}, {735, 819}},  // only the exact name counts
      {offset, "classic", false, {300, 64}, {1230, 1316}},
      {offset, "top", false, {300, 64}, {1230, 62}},
      // (299 - 300) / 2 truncates toward zero, not down.
      {narrow, "glass", false, {300, 64}, {0, 426}},
  };
  for (const Case& c : cases) {
    IndicatorGeometry g = indicator_geometry(c.monitor, c.style, c.full_size);
    EXPECT_EQ(g.physical, c.physical) << c.style << " " << c.full_size;
    EXPECT_EQ(g.position, c.position) << c.style << " " << c.full_size;
  }
  // Logical sizes take no monitor, so the scale is not applied here.
  EXPECT_EQ(indicator_size("mini", false), (LogicalSize{150, 56}));
  EXPECT_EQ(indicator_size("mini", true), (LogicalSize{300, 64}));
}

// Simply widening 0.7f to a double would print about 0.69999999, so the value must be converted by
// its shortest 32-bit text. JSON has no number for NaN or infinity, which is why they become null.
TEST(IndicatorGeometry, FloatsTravelInTheirShortestFormAndNonFiniteAsNull) {
  EXPECT_EQ(f32_json(0.7f).dump(), "0.7");
  EXPECT_EQ(f32_json(0.35f).dump(), "0.35");
  EXPECT_EQ(f32_json(1.3f).dump(), "1.3");
  EXPECT_TRUE(f32_json(std::nanf("")).is_null());
  EXPECT_TRUE(f32_json(std::numeric_limits<float>::infinity()).is_null());
}

TEST_F(IndicatorTest, SmallStyleShrinksForRecordingsButNotForNotices) {
  set_style("mini");
  show_notice(app_, "Готово");
  EXPECT_EQ(windows_.record("indicator")->size, (LogicalSize{300, 64}));
  EXPECT_EQ(windows_.record("indicator")->position, (PhysicalPosition{735, 819}));
  EXPECT_TRUE(visible());

  // The next recording styles the window without the full-size flag.
  apply_indicator_style(*app_, false);
  // The size is logical but the position is physical: the 150 x 56 window covers 225 x 84 pixels,
  // so x = (1920 - 225) / 2 = 847 after truncation.
  EXPECT_EQ(windows_.record("indicator")->size, (LogicalSize{150, 56}));
  EXPECT_EQ(windows_.record("indicator")->position, (PhysicalPosition{847, 831}));
  EXPECT_EQ(indicator_events(),
            (std::vector<std::string>{R"(style ["mini",0.7])", R"(notice "Готово")",
                                      R"(style ["mini",0.7])"}));
}

TEST_F(IndicatorTest, TopStylePlacesTheWindowUnderTheTopEdge) {
  set_style("top");
  apply_indicator_style(*app_, false);
  EXPECT_EQ(windows_.record("indicator")->position, (PhysicalPosition{735, 18}));
}

TEST_F(IndicatorTest, WithoutAPrimaryMonitorTheWindowKeepsItsPlace) {
  windows_.set_primary_monitor(std::nullopt);
  set_style("mini");
  apply_indicator_style(*app_, false);
  // The size needs no monitor and is still applied, and the style event is still sent. Only the
  // placement is skipped, so the position stays unset.
  EXPECT_EQ(windows_.record("indicator")->size, (LogicalSize{150, 56}));
  EXPECT_FALSE(windows_.record("indicator")->position.has_value());
  EXPECT_EQ(indicator_events(), (std::vector<std::string>{R"(style ["mini",0.7])"}));
}

// The first notice is due to hide at 2600 ms and the second, shown at 1000 ms, at 3600 ms. The
// first timer must end without hiding the window because a newer notice has replaced it.
TEST_F(IndicatorTest, OnlyTheNewestNoticeHidesTheWindow) {
  show_notice(app_, "Первое");
  advance(1000);
  show_notice(app_, "Второе");
  advance(1600);  // the first notice's 2.6 s are over
  settle(1);      // its timer has run; the second one still waits
  EXPECT_EQ(count("hide indicator"), 0);
  EXPECT_TRUE(visible());
  advance(999);
  EXPECT_TRUE(visible());
  advance(1);  // 2.6 s after the second notice
  settle();
  EXPECT_EQ(count("hide indicator"), 1);
  EXPECT_FALSE(visible());
}

TEST_F(IndicatorTest, ARecordingTakesTheWindowOverFromAPendingNotice) {
  show_notice(app_, "Готово");
  advance(1000);
  // What a recording's start does to the notice timers.
  ++app_->shell().notice_generation;
  // Both the generation and the phase differ from what the notice left. The next test changes the
  // phase alone, which is also enough to keep the window up.
  set_phase(DictationPhase::Recording);
  advance(5000);
  settle();
  EXPECT_EQ(count("hide indicator"), 0);
  EXPECT_TRUE(visible());
}

TEST_F(IndicatorTest, ANoticeDuringADictationIsLeftToTheDictation) {
  set_phase(DictationPhase::Processing);
  show_notice(app_, "Готово");
  advance(2600);
  settle();
  EXPECT_TRUE(visible());
}

// The Russian text serves as the key for the translation. A busy text sends no style event, while
// a notice sends one before its text.
TEST_F(IndicatorTest, NoticesAndBusyTextsAreTranslated) {
  app_->language().set("en");
  show_working(*app_, "Загружаю модель…");
  show_notice(app_, "Загружаю модель…");
  EXPECT_EQ(indicator_events(),
            (std::vector<std::string>{R"(working "Loading model…")", R"(style ["glass",0.7])",
                                      R"(notice "Loading model…")"}));
}

TEST_F(IndicatorTest, HiddenStyleShowsNoticesButNotBusyTexts) {
  set_style("hidden");
  show_working(*app_, "Перевожу…");
  EXPECT_FALSE(visible());
  EXPECT_EQ(indicator_events(), (std::vector<std::string>{R"(working "Перевожу…")"}));
  show_notice(app_, "Готово");
  EXPECT_TRUE(visible());

  set_style("glass");
  // The notice left the window visible, so it is hidden again to prove that the busy text shows it
  // in this style.
  hide_indicator(*app_);
  show_working(*app_, "Перевожу…");
  EXPECT_TRUE(visible());
  EXPECT_EQ(count("set_size indicator"), 1);  // only the notice sized the window
}

TEST_F(IndicatorTest, AMissingWindowMakesEveryOperationDoNothing) {
  ASSERT_TRUE(windows_.close("indicator"));
  // Clearing the log after the close leaves only requests made by the calls below.
  windows_.clear_requests();
  const uint64_t generation = app_->shell().notice_generation.load();
  show_notice(app_, "Готово");
  apply_indicator_style(*app_, true);
  hide_indicator(*app_);
  // An unchanged generation shows that a notice without a window leaves earlier timers valid.
  EXPECT_EQ(app_->shell().notice_generation.load(), generation);
  EXPECT_EQ(app_.use_count(), 1);  // no notice timer
  EXPECT_TRUE(windows_.requests().empty());
  EXPECT_TRUE(windows_.sent_events().empty());
}

// Each request is logged even though it fails, so the list proves that a failed resize does not
// prevent the placement or the show. The events are still sent and the hide timer still starts.
TEST_F(IndicatorTest, FailingWindowRequestsDoNotStopTheNotice) {
  windows_.fail_requests_with("the window system is busy");
  const uint64_t generation = app_->shell().notice_generation.load();
  show_notice(app_, "Готово");
  EXPECT_EQ(
      windows_.requests(),
      (std::vector<std::string>{"set_size indicator", "set_position indicator", "show indicator"}));
  EXPECT_EQ(indicator_events(),
            (std::vector<std::string>{R"(style ["glass",0.7])", R"(notice "Готово")"}));
  EXPECT_EQ(app_->shell().notice_generation.load(), generation + 1);
  advance(2600);
  settle();
  EXPECT_EQ(count("hide indicator"), 1);  // tried, failed, ignored
}

TEST_F(IndicatorTest, PreviewSendsTheSavedLookThenTheTriedOneAndHidesLater) {
  Outcome out = call("preview_panel", {{"transparency", 0.35}});
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.value.is_null());
  // The saved look is applied first, and the tried transparency then overrides it in a second
  // style event. The saved settings are not what carries the tried value.
  EXPECT_EQ(indicator_events(), (std::vector<std::string>{R"(style ["glass",0.7])",
                                                          R"(style ["glass",0.35])", "phase 1"}));
  EXPECT_TRUE(visible());
  advance(1499);
  EXPECT_TRUE(visible());
  advance(1);
  settle();
  EXPECT_FALSE(visible());
}

TEST_F(IndicatorTest, PreviewWithoutTransparencyShowsTheSavedLookOnly) {
  set_style("mini");
  // An explicit null counts as no transparency, so there is no second style event.
  EXPECT_TRUE(call("preview_panel", {{"transparency", nullptr}}).ok);
  EXPECT_EQ(indicator_events(), (std::vector<std::string>{R"(style ["mini",0.7])", "phase 1"}));
  EXPECT_EQ(windows_.record("indicator")->size, (LogicalSize{150, 56}));
}

TEST_F(IndicatorTest, PreviewTakesTheTransparencyAsA32BitFloat) {
  call("preview_panel", {{"transparency", 0.1 + 0.2}});
  call("preview_panel", {{"transparency", 1e300}});  // no 32-bit float: infinite, sent as null
  // Each preview sends two style events, so indexes 1 and 3 hold the tried values. The sum 0.1 +
  // 0.2 is 0.30000000000000004 as a double, but narrowed to 32 bits its shortest form is 0.3.
  EXPECT_EQ(windows_.sent_events("style")[1].payload.dump(), R"(["glass",0.3])");
  EXPECT_EQ(windows_.sent_events("style")[3].payload.dump(), R"(["glass",null])");
}

// The command still succeeds with null, so the caller cannot tell from the answer that it was
// skipped. The use count of 1 shows that no timer was started.
TEST_F(IndicatorTest, PreviewDuringADictationChangesNothing) {
  for (DictationPhase phase : {DictationPhase::Recording, DictationPhase::Processing}) {
    set_phase(phase);
    Outcome out = call("preview_panel", {{"transparency", 0.5}});
    EXPECT_TRUE(out.ok && out.value.is_null());
  }
  EXPECT_TRUE(windows_.sent_events().empty());
  EXPECT_TRUE(windows_.requests().empty());
  EXPECT_EQ(app_.use_count(), 1);
}

// The previews end at 1500 ms and 2500 ms. At 1500 ms one thread is left, the second timer, and
// the window must still be up.
TEST_F(IndicatorTest, ANewerPreviewKeepsTheWindowUp) {
  call("preview_panel");
  advance(1000);
  call("preview_panel", {{"transparency", 0.9}});
  advance(500);  // the first preview's time is over
  settle(1);
  EXPECT_TRUE(visible());
  advance(1000);
  settle();
  EXPECT_FALSE(visible());
}

// A preview's timer gives way to a newer preview but not to a newer notice. It hides the window at
// 1500 ms, although the notice would last until 3600 ms. The one thread still alive is the
// notice's timer, which the fixture's destructor runs out.
TEST_F(IndicatorTest, APreviewTimerMayCutANoticeShort) {
  call("preview_panel");
  advance(1000);
  show_notice(app_, "Готово");
  advance(500);  // the preview's 1.5 s are over, the notice's 2.6 s are not
  settle(1);
  EXPECT_FALSE(visible());
}

}  // namespace
}  // namespace morvane::test
