// The thread that owns the desktop session's window system: it opens the X display with GTK 3
// and runs the GTK main loop until it is stopped. Every GTK, GDK and WebKitGTK call of the program
// runs on it, handed over with post(); the page windows and the tray share it.
//
// The calls are virtual: code outside the desktop module (the accessibility reader, the portal's
// shortcuts) uses the thread without linking GTK.
//
// Thread safety: post() may be called from any thread; a posted job always runs later on the UI
// thread, never inside post(), in the order the jobs were posted.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "util/result.h"

namespace morvane::linux_os {

class GtkUiThread {
 public:
  using Job = std::function<void()>;

  // Starts the thread and opens the display named by DISPLAY (always through X11); fails when no
  // display can be opened, after the thread has ended. Defined in the desktop module (the
  // program reaches it through DesktopModule::start_ui).
  // `program_name`, when given, names the process for GTK: the windows' class (WM_CLASS is the
  // name and the name capitalised), which the desktop matches against its launchers.
  static Result<std::unique_ptr<GtkUiThread>> start(std::string program_name = {});
  // Runs the jobs still queued, quits the main loop and joins the thread.
  virtual ~GtkUiThread() = default;

  virtual void post(Job job) = 0;
  // Posts `job` and waits until it has run; on the UI thread itself, runs it at once.
  virtual void run_and_wait(Job job) = 0;
  virtual bool on_ui_thread() const = 0;
};

}  // namespace morvane::linux_os
