/*
 * Polls the recorder on a separate thread and reports level and elapsed time to the indicator's
 * page until the phase changes or the stream fails. The helpers hold the recorder's lock just for
 * their own read, so it is free while the loop emits, sleeps or calls the stop callback.
 */
#include "app/level_meter.h"

#include <chrono>
#include <utility>

#include "app/app_events.h"
#include "app/indicator.h"
#include "dictation/phase.h"
#include "dictation/recorder.h"
#include "services/events.h"

namespace morvane {

namespace {

bool recording(const App& app) {
  return app.state().dictation_phase() == DictationPhase::Recording;
}

bool stream_failed(AppState& state) {
  auto recorder = state.dictation.recorder.lock();
  // A recorder without a failure flag counts as working.
  return recorder->stream_failed && recorder->stream_failed->load();
}

float current_level(AppState& state) {
  auto recorder = state.dictation.recorder.lock();
  return recorder_level(*recorder);
}

}  // namespace

float seconds_since(std::optional<SteadyTime> started, SteadyTime now) {
  if (!started || now <= *started) return 0;
  const auto elapsed = now - *started;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
  // For 2.25 s this adds 2 and 250000000 / 1e9.
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

void run_level_meter(const AppHandle& app, const StopDictation& stop) {
  AppState& state = app->state();
  while (recording(*app)) {
    // Checked before the level is read, so a lost stream sends no further level. An empty `stop`
    // is skipped and the notice still appears.
    if (stream_failed(state)) {
      // What was captured before the device went away goes on to recognition.
      if (stop) stop(app);
      show_notice(app, std::string(kMicrophoneLostText));
      return;
    }
    const float level = current_level(state);
    const float seconds =
        seconds_since(state.dictation.recording_started_at.get(), app->clock().now());
    emit_to(app->windows(), kIndicatorLabel, IndicatorLevel{level, seconds});
    app->clock().sleep_for(kLevelInterval);
  }
}

void start_level_meter(const AppHandle& app, StopDictation stop) {
  spawn_indicator_thread(*app, "level meter",
                         [app, stop = std::move(stop)] { run_level_meter(app, stop); });
}

}  // namespace morvane
