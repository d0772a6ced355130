/*
 * Keeps the main window reachable: it is raised on request, and a close request becomes hiding or
 * minimising, depending on whether a tray panel is present. The tray's handler passes each change
 * to the executor, which restores the window if needed and then broadcasts the state.
 */
#include "app/main_window.h"

#include "app/remote_control.h"
#include "app/state_view.h"
#include "util/log.h"

namespace morvane {

void show_main_window(const App& app) {
  PageWindows& windows = app.windows();
  if (!windows.exists(kMainWindowLabel)) return;
  (void)windows.show(kMainWindowLabel);
  (void)windows.unminimize(kMainWindowLabel);
  (void)windows.set_focus(kMainWindowLabel);
}

void on_second_instance(const AppHandle& app, const std::vector<std::string>& args,
                        const std::string& /*working_dir*/) {
  run_second_start(app, args);
}

bool tray_reachable(const App& app) {
  const Tray* tray = app.platform().tray;
  return tray && tray->host_present();
}

void follow_tray_host(const AppHandle& app) {
  Tray* tray = app->platform().tray;
  if (!tray) return;
  // The tray reports on its own thread; the state is built on a worker.
  tray->set_host_handler([weak = std::weak_ptr<App>(app)](bool present) {
    AppHandle held = weak.lock();
    if (!held) return;
    held->executor().post([held, present] {
      PageWindows& windows = held->windows();
      // A failed visibility query counts as visible, so the window is left alone.
      if (!present && !windows.is_visible(kMainWindowLabel).value_or(true)) {
        log_line("tray: no panel; the main window comes back minimised");
        (void)windows.show(kMainWindowLabel);
        (void)windows.minimize(kMainWindowLabel);
      }
      broadcast_state(*held);
    });
  });
}

void on_window_event(const App& app, WindowEvent& event) {
  if (event.kind != WindowEvent::Kind::CloseRequested || event.label != kMainWindowLabel) return;
  // Set before choosing between minimise and hide, so the window survives even if that request
  // fails.
  event.prevent_close = true;
  if (!tray_reachable(app)) {
    (void)app.windows().minimize(kMainWindowLabel);
  } else {
    (void)app.windows().hide(kMainWindowLabel);
  }
}

}  // namespace morvane
