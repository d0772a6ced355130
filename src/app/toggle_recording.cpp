/*
 * Turns one press into a stop, a start or nothing, by the dictation phase read at the moment of
 * the call. The start and stop functions are passed in, so the decision does not depend on the
 * real dictation code.
 */
#include "app/toggle_recording.h"

#include "app/dictation_entry.h"
#include "app/main_window.h"

namespace morvane {

DictationCalls program_dictation_calls() {
  return {[](const AppHandle& app, bool note) { return start_dictation(app, note); },
          [](const AppHandle& app) { stop_dictation(app); }};
}

void toggle_recording(const AppHandle& app, const DictationCalls& calls) {
  switch (app->state().dictation_phase()) {
    case DictationPhase::Recording:
      calls.stop_dictation(app);
      break;
    case DictationPhase::Idle:
      (void)app->windows().hide(kMainWindowLabel);
      // Blocks the calling thread; starting sooner could find the focus not yet back at the
      // previous window.
      app->clock().sleep_for(kToggleHidePause);
      (void)calls.start_dictation(app, false);
      break;
    case DictationPhase::Processing:
      break;
  }
}

Result<nlohmann::ordered_json> toggle_recording_command(const AppHandle& app,
                                                        const NoArgs& /*args*/) {
  toggle_recording(app, program_dictation_calls());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace morvane
