// The indicator: the small always-on-top window "indicator" that shows a recording, a spinner,
// a busy text or a short notice without taking the focus. Its page draws everything; the host
// decides when the window is shown, hidden, sized and placed, and feeds the page five events:
// "phase", "level", "style", "notice" and "working".
//
// Every operation first looks the window up and does nothing when it does not exist. Failures of
// window requests, of the monitor query and of event emission are ignored; the remaining steps
// still run.
//
// Threads: show_notice, show_working, hide_indicator and apply_indicator_style run on the
// caller's thread (window requests may come from any thread). The notice timer, the preview
// timer, the re-show watchdog and the level meter (level_meter.h) each run on a short-lived thread
// of their own that holds an AppHandle, waits through the App's clock and holds no lock while
// waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "command/typed_command.h"
#include "platform/page_windows.h"
#include "util/clock.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kIndicatorLabel = "indicator";

// How long a notice stays, and a preview of the panel's look.
inline constexpr Millis kNoticeVisibleFor{2600};
inline constexpr Millis kPreviewVisibleFor{1500};
// The re-show watchdog of a starting recording: attempts and their spacing.
inline constexpr int kReshowAttempts = 3;
inline constexpr Millis kReshowInterval{250};

// The window's size and place for a panel style on a monitor.
struct IndicatorGeometry {
  LogicalSize size;           // what the window is set to
  PhysicalSize physical;      // that size in physical pixels on the monitor
  PhysicalPosition position;  // top-left corner, physical pixels
};

// 150 x 56 in the style "mini" unless `full_size` is set; 300 x 64 otherwise.
LogicalSize indicator_size(std::string_view panel_style, bool full_size);
// Centred on the whole monitor (task bars are not left out): 12 logical pixels below its top
// edge in the style "top", else 110 above its bottom edge.
IndicatorGeometry indicator_geometry(const MonitorInfo& monitor, std::string_view panel_style,
                                     bool full_size);

// A 32-bit float as the pages receive it: its shortest form that reads back the same; null
// when it is not finite.
nlohmann::ordered_json f32_json(float value);

// Sizes, styles ("style" with the saved look) and places the window from a settings snapshot.
// `full_size` ignores the small size of "mini" (notices). Without a primary monitor the window
// keeps its place.
void apply_indicator_style(const App& app, bool full_size);

// Shows a busy text (a Russian source text, translated here) as "working". The window is shown
// unless the style is "hidden"; the text is sent either way. Size and place stay as they are; the
// caller hides the window or replaces the text with a notice when it is done.
void show_working(const App& app, std::string_view text);

void hide_indicator(const App& app);

// Shows a Russian source text, translated, as a notice at full size, also in the style "hidden",
// and hides it 2.6 s later (a timer of the App) unless a newer notice or a recording took the
// window over: each increments the shell state's `notice_generation`.
void show_notice(const AppHandle& app, const std::string& text);

// Shows the recording look with the saved style, or with `transparency` being tried before it is
// saved, and hides it 1.5 s later unless a newer preview came (`preview_generation`). Does
// nothing while a dictation runs.
void preview_panel(const AppHandle& app, std::optional<float> transparency);
// The host command's arguments: the transparency to try, else the saved one.
struct PreviewPanelArgs {
  std::optional<double> transparency;
  static constexpr auto args() {
    return std::tuple{arg("transparency", &PreviewPanelArgs::transparency)};
  }
};
// The host command; replies null.
Result<nlohmann::ordered_json> preview_panel_command(const AppHandle& app,
                                                     const PreviewPanelArgs& args);

// The re-show watchdog that a recording's start runs right after it showed the window: up to
// three times, 250 ms apart, while the phase is Recording and the window reports itself hidden,
// logs, restyles, shows it again and sends "phase" 1. Stops at the first attempt that finds the
// window visible, cannot ask, or finds the recording over.
void reshow_indicator(const AppHandle& app, SteadyTime started);
void start_reshow_indicator(const AppHandle& app);

// The indicator's part of a recording's start, once the phase is Recording and the shell
// state's notice_generation has been incremented: styles the window (the small size of "mini"
// applies), shows it and starts the re-show watchdog unless the style is "hidden", and sends
// "phase" 1. The level meter (level_meter.h) is the caller's to start.
void show_recording_indicator(const AppHandle& app);
// "phase" to the indicator: Recording (1) when a recording starts or is shown again, Processing
// (2) when recognition starts.
void send_indicator_phase(const App& app, DictationPhase phase);

// Runs `body` on a thread of the App's group, named after the job.
void spawn_indicator_thread(const App& app, std::string_view job, std::function<void()> body);

}  // namespace morvane
