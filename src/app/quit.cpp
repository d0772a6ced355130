/*
 * Lets a running meeting or dictation finish before the program exits. Both are told to stop, then
 * the thread polls until they are idle or the limit passes; only after that is a lowered volume
 * restored and the exit requested. The wait blocks its caller, so spawn_quit_thread gives it a
 * thread of its own. The stop actions come in as QuitCalls, which lets a caller replace the
 * program's own.
 */
#include "app/quit.h"

#include "app/dictation_entry.h"
#include "app/event_loop.h"
#include "app/recorder_host.h"
#include "meetings/meetings.h"
#include "util/log.h"
#include "util/threads.h"

namespace morvane {

namespace {

bool dictation_idle(const App& app) {
  return app.state().dictation_phase() == DictationPhase::Idle;
}

// The meeting is asked about only once the dictation is idle.
bool idle(const App& app) {
  return dictation_idle(app) && !recording_status(app.state().meetings, app.clock());
}

// A volume still lowered for a dictation goes back before the program ends.
void restore_ducked_output(const App& app) {
  // Ducking may be absent, in which case there is nothing to put back.
  if (const auto& ducking = app.state().dictation.ducking) ducking->restore_now();
}

void wait_until_idle(const AppHandle& app, const QuitCalls& calls) {
  if (idle(*app)) return;
  log_line(kQuitWaitingLog);
  if (recording_status(app->state().meetings, app->clock())) calls.stop_meeting(app);
  // Only a recording needs to be stopped; a dictation already in processing is just waited for.
  if (app->state().dictation_phase() == DictationPhase::Recording) calls.stop_dictation(app);
  Clock& clock = app->clock();
  const SteadyTime started = clock.now();
  while (!idle(*app) && clock.now() - started < kQuitWaitLimit) {
    clock.sleep_for(kQuitPoll);
  }
  // Reached after a timeout too, but not when everything was idle from the start.
  clock.sleep_for(kQuitPause);
}

}  // namespace

QuitCalls program_quit_calls() {
  return {stop_meeting, [](const AppHandle& app) { stop_dictation(app); }};
}

void wait_for_idle_before_quit(const AppHandle& app, const QuitCalls& calls) {
  // Before the state exists nothing can run.
  if (!app->has_state()) return;
  wait_until_idle(app, calls);
  restore_ducked_output(*app);
}

void wait_for_idle_before_quit(const AppHandle& app) {
  wait_for_idle_before_quit(app, program_quit_calls());
}

void quit_app(const AppHandle& app, const QuitCalls& calls) {
  wait_for_idle_before_quit(app, calls);
  request_program_exit(*app, 0);
}

void quit_app(const AppHandle& app) {
  quit_app(app, program_quit_calls());
}

void spawn_quit_thread(const AppHandle& app) {
  app->threads().spawn("quit", [app] { quit_app(app); });
}

}  // namespace morvane
