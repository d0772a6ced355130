#include "app/main_window.h"

namespace morvane {

void show_main_window(const App& app) {
  PageWindows& windows = app.windows();
  if (!windows.exists(kMainWindowLabel)) return;
  (void)windows.show(kMainWindowLabel);
  (void)windows.unminimize(kMainWindowLabel);
  (void)windows.set_focus(kMainWindowLabel);
}

void on_second_instance(const AppHandle& app, const std::vector<std::string>& /*args*/,
                        const std::string& /*working_dir*/) {
  show_main_window(*app);
}

void on_window_event(const App& app, WindowEvent& event) {
  if (event.kind != WindowEvent::Kind::CloseRequested || event.label != kMainWindowLabel) return;
  event.prevent_close = true;
  (void)app.windows().hide(kMainWindowLabel);
}

}  // namespace morvane
