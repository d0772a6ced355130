#include "app/shutdown.h"

#include "ai/ai_host.h"
#include "app/recorder_host.h"
#include "speech/model_download.h"
#include "util/log.h"

namespace morvane {

namespace {

// How long the end waits for a model download to see the stop flag and remove its partial file.
constexpr std::chrono::seconds kDownloadStopLimit{5};

// Downloads stop at their next piece, meeting processing starts no more.
void raise_stop_flags(const App& app) {
  AppState& state = app.state();
  state.speech.stopping.store(true);
  state.ai.stopping.store(true);
  state.meetings.stopping.store(true);
  app.clock().wake_all();  // a processing that waits for an engine gives up
}

void end_children(const App& app) {
  if (ProcessLauncher* processes = app.platform().processes) processes->end_children();
}

void stop_subsystems(const AppHandle& app) {
  AppState& state = app->state();
  raise_stop_flags(*app);
  // First, so no thread below waits on a child (a decoder, the downloader) to finish.
  end_children(*app);
  if (!wait_for_model_download_end(state.speech, app->clock(), kDownloadStopLimit)) {
    log_line("quit: the model download did not stop in time");
  }
  stop_media(state.media);
  state.speech.threads.close();
  stop_meeting(app);
  state.meetings.call_watch.stop();
  stop_llm_server(state.ai);
}

}  // namespace

void shut_down_program(const AppHandle& app, std::chrono::nanoseconds thread_limit) {
  if (app->has_state()) stop_subsystems(app);
  app->shut_down(thread_limit);
  if (app->has_state()) {
    auto store = app->state().store.lock();
    wait_for_history_writes(*store);
  }
  end_children(*app);  // anything a thread started meanwhile would have been refused
  log_line("quit: stopped in order");
}

}  // namespace morvane
