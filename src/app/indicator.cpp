/*
 * Decides when the indicator window is shown, styled, placed and hidden, and sends its page the
 * matching events. Styling reads one settings snapshot, turns it into a size and a position
 * through the geometry functions, and sends the look to the page. Notices and previews raise a
 * counter and leave a timer that remembers the value; the timer hides the window only if the
 * counter is unchanged and no dictation runs. A recording start shows the window and leaves a
 * watchdog thread that repeats the same steps if the window stays invisible.
 */
#include "app/indicator.h"

#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include "app/app_events.h"
#include "dictation/phase.h"
#include "services/events.h"
#include "util/i18n.h"
#include "util/json_text.h"
#include "util/log.h"
#include "web/window_placement.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

constexpr LogicalSize kFullSize{300, 64};
constexpr LogicalSize kMiniSize{150, 56};
constexpr double kTopMargin = 12;      // logical pixels below the monitor's top edge
constexpr double kBottomMargin = 110;  // logical pixels above the monitor's bottom edge

bool indicator_exists(const App& app) {
  return app.windows().exists(kIndicatorLabel);
}

template <PageEvent E>
void send(const App& app, const E& event) {
  emit_to(app.windows(), kIndicatorLabel, event);
}

// A JSON number as a 32-bit float, rounded to nearest; beyond the float range it becomes an
// infinity (which the pages receive as null) rather than an undefined conversion.
float to_f32(double value) {
  constexpr double kOverflow = 0x1.ffffffp127;  // halfway between the largest float and 2^128
  // The largest float is 0x1.fffffep127. A value exactly on the limit would round to its even
  // neighbour 2^128, so the test includes equality. NaN fails the comparison and goes through the
  // cast as NaN.
  if (std::abs(value) >= kOverflow) return value > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(value);
}

bool idle(const App& app) {
  return app.state().dictation_phase() == DictationPhase::Idle;
}

}  // namespace

LogicalSize indicator_size(std::string_view panel_style, bool full_size) {
  return panel_style == "mini" && !full_size ? kMiniSize : kFullSize;
}

IndicatorGeometry indicator_geometry(const MonitorInfo& monitor, std::string_view panel_style,
                                     bool full_size) {
  // For example, "mini" at scale 1.5 on a 1920 x 1080 monitor at (0, 0) is 225 x 84 pixels; x is
  // (1920 - 225) / 2 = 847 and y is 1080 - 84 - 165 = 831.
  const double s = monitor.scale_factor;
  IndicatorGeometry g;
  g.size = indicator_size(panel_style, full_size);
  g.physical = {to_pixel(g.size.width * s), to_pixel(g.size.height * s)};
  // The signed 64-bit sum keeps the monitor's offset and size from overflowing, and a window wider
  // than the monitor gets a negative offset instead of a wrapped one.
  const int64_t x =
      int64_t{monitor.position.x} + (int64_t{monitor.size.width} - g.physical.width) / 2;
  // Every style other than "top" takes the bottom placement, "mini" and "hidden" included.
  const int64_t y = panel_style == "top" ? int64_t{monitor.position.y} + to_pixel(kTopMargin * s)
                                         : int64_t{monitor.position.y} + monitor.size.height -
                                               g.physical.height - to_pixel(kBottomMargin * s);
  g.position = {to_pixel(static_cast<double>(x)), to_pixel(static_cast<double>(y))};
  return g;
}

Json f32_json(float value) {
  // Going through the shortest text keeps 0.1f as 0.1; widening the float to a double would put
  // 0.10000000149011612 into the JSON.
  return Json::parse(format_f32(value));  // "null" when not finite
}

void apply_indicator_style(const App& app, bool full_size) {
  if (!indicator_exists(app)) return;
  // One snapshot serves all the steps, so size, look and position agree even if the settings
  // change meanwhile.
  const Settings settings = settings_snapshot(app);
  (void)app.windows().set_size(kIndicatorLabel, indicator_size(settings.panel_style, full_size));
  send(app, IndicatorStyle{settings.panel_style, settings.glass_transparency});
  // The monitor is needed for the position alone, so it is asked for after the size and the look
  // have been applied.
  std::optional<MonitorInfo> monitor = app.windows().primary_monitor();
  if (!monitor) return;
  IndicatorGeometry g = indicator_geometry(*monitor, settings.panel_style, full_size);
  (void)app.windows().set_position(kIndicatorLabel, g.position);
}

void show_working(const App& app, std::string_view text) {
  if (settings_snapshot(app).panel_style != "hidden" && indicator_exists(app)) {
    (void)app.windows().show(kIndicatorLabel);
  }
  send(app, IndicatorWorking{t(text)});
}

void hide_indicator(const App& app) {
  if (indicator_exists(app)) (void)app.windows().hide(kIndicatorLabel);
}

void show_notice(const AppHandle& app, const std::string& text) {
  const std::string message = t(text);
  if (!indicator_exists(*app)) return;
  // Raising the counter disarms older timers. With notices at 0 and 1000 ms, the first timer fires
  // at 2600, finds a newer number and leaves the window; the second hides it at 3600.
  const uint64_t generation = ++app->shell().notice_generation;
  apply_indicator_style(*app, true);
  (void)app->windows().show(kIndicatorLabel);
  send(*app, IndicatorNotice{message});
  // The closure holds its own AppHandle, so the App outlives the wait.
  app->timers().after(kNoticeVisibleFor, [app, generation] {
    if (app->shell().notice_generation.load() == generation && idle(*app)) {
      (void)app->windows().hide(kIndicatorLabel);
    }
  });
}

void preview_panel(const AppHandle& app, std::optional<float> transparency) {
  if (!idle(*app)) return;  // a running dictation keeps the indicator
  apply_indicator_style(*app, false);
  if (transparency) {
    // Must follow apply_indicator_style, which has just sent the saved transparency; the value
    // being tried replaces it on the page.
    send(*app, IndicatorStyle{settings_snapshot(*app).panel_style, *transparency});
  }
  if (indicator_exists(*app)) (void)app->windows().show(kIndicatorLabel);
  // Only the page is told Recording. The App's own phase stays Idle, which is what lets the timer
  // below hide the window.
  send_indicator_phase(*app, DictationPhase::Recording);
  const uint64_t generation = ++app->shell().preview_generation;
  app->timers().after(kPreviewVisibleFor, [app, generation] {
    if (app->shell().preview_generation.load() == generation && idle(*app)) hide_indicator(*app);
  });
}

Result<Json> preview_panel_command(const AppHandle& app, const PreviewPanelArgs& args) {
  const std::optional<double>& transparency = args.transparency;
  preview_panel(app, transparency ? std::optional<float>(to_f32(*transparency)) : std::nullopt);
  return Json(nullptr);
}

void reshow_indicator(const AppHandle& app, SteadyTime started) {
  for (int attempt = 1; attempt <= kReshowAttempts; ++attempt) {
    // Each deadline counts from the start, so the checks fall at 250, 500 and 750 ms and time
    // spent in one attempt does not push back the next.
    app->clock().sleep_until(started + attempt * kReshowInterval);
    // Read after the sleep, because the recording may have ended during it.
    if (app->state().dictation_phase() != DictationPhase::Recording) return;
    Result<bool> visible = app->windows().is_visible(kIndicatorLabel);
    if (!visible || *visible) return;
    log_line("indicator: not visible after show — showing again");
    apply_indicator_style(*app, false);
    (void)app->windows().show(kIndicatorLabel);
    send_indicator_phase(*app, DictationPhase::Recording);
  }
}

void show_recording_indicator(const AppHandle& app) {
  apply_indicator_style(*app, false);
  // The watchdog does not look at the style itself. Starting it for "hidden" would make it find an
  // invisible window and show it.
  if (settings_snapshot(*app).panel_style != "hidden" && indicator_exists(*app)) {
    (void)app->windows().show(kIndicatorLabel);
    start_reshow_indicator(app);
  }
  send_indicator_phase(*app, DictationPhase::Recording);
}

void send_indicator_phase(const App& app, DictationPhase phase) {
  send(app, IndicatorPhase{phase});
}

void start_reshow_indicator(const AppHandle& app) {
  // Taken before the thread is spawned, so a slow thread start does not delay the first check.
  const SteadyTime started = app->clock().now();
  spawn_indicator_thread(*app, "indicator re-show",
                         [app, started] { reshow_indicator(app, started); });
}

void spawn_indicator_thread(const App& app, std::string_view job, std::function<void()> body) {
  app.threads().spawn(job, std::move(body));
}

}  // namespace morvane
