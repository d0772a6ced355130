/*
 * Gives AI code the App's AI state and executor, and runs the two-stage summary on one settings
 * snapshot, so that all its requests carry the same settings even if the user changes them midway.
 */
#include "app/ai_host.h"

#include "ai/providers.h"
#include "ai/summaries.h"
#include "app/settings_change.h"
#include "app/state_view.h"

namespace morvane {

AiState& ProgramAiHost::ai_state() {
  return app_.state().ai;
}

void ProgramAiHost::spawn_task(std::function<void(AiHost&)> task) {
  // The task keeps the App alive while it runs.
  app_.executor().post([app = app_.shared_from_this(), task = std::move(task)] {
    // The task gets a host of its own, because the one that spawned it may be gone by the time it
    // runs.
    ProgramAiHost host(*app);
    task(host);
  });
}

Result<std::string> summarize_with_ai(App& app, std::string_view text,
                                      const std::function<void(std::string)>& on_progress) {
  ProgramAiHost ai(app);
  Settings snapshot = settings_snapshot(app);
  bool cloud = cloud_enabled_for_task(*app.platform().credentials, snapshot, AiTask::Summaries);
  return summarize_text(ai_completion(ai), text, snapshot, cloud, on_progress);
}

}  // namespace morvane
