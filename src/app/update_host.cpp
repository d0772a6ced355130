/*
 * Forwards each request of the update cycle to the matching function of the running program. Every
 * method locks the weak App pointer first, and the handle it gets keeps the App alive for the
 * length of that call.
 */
#include "app/update_host.h"

#include "ai/ai_host.h"
#include "app/event_loop.h"
#include "app/indicator.h"
#include "app/main_window.h"
#include "app/quit.h"
#include "app/state_view.h"
#include "app/tray_menu.h"
#include "meetings/meetings.h"

namespace morvane {

bool ProgramUpdateHost::dictation_idle() {
  AppHandle app = app_.lock();
  // With no App or no state yet there is no dictation to wait for, so the answer is idle.
  return !app || !app->has_state() || app->state().dictation_phase() == DictationPhase::Idle;
}

bool ProgramUpdateHost::meeting_recording() {
  AppHandle app = app_.lock();
  return app && app->has_state() &&
         recording_status(app->state().meetings, app->clock()).has_value();
}

void ProgramUpdateHost::show_main_window() {
  // The morvane:: qualifier is needed: inside the class the plain name finds this member, which
  // hides the free function.
  if (AppHandle app = app_.lock()) morvane::show_main_window(*app);
}

void ProgramUpdateHost::add_tray_restart_item() {
  if (AppHandle app = app_.lock()) morvane::add_tray_restart_item(*app);
}

void ProgramUpdateHost::set_tray_tooltip(const std::string& text) {
  if (AppHandle app = app_.lock()) morvane::set_tray_tooltip(*app, text);
}

void ProgramUpdateHost::wait_for_idle_before_quit() {
  if (AppHandle app = app_.lock()) morvane::wait_for_idle_before_quit(app);
}

void ProgramUpdateHost::stop_llm_server() {
  if (AppHandle app = app_.lock(); app && app->has_state()) {
    morvane::stop_llm_server(app->state().ai);
  }
}

void ProgramUpdateHost::exit_program(int code) {
  if (AppHandle app = app_.lock()) request_program_exit(*app, code);
}

}  // namespace morvane
