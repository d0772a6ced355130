// A private desktop session for the tests of the Linux desktop: an Xvfb server on a display it
// picks itself, the openbox window manager, a D-Bus session bus with a small StatusNotifier
// watcher, and the GTK UI thread, all started once per test process and stopped at its end.
// The test process's DISPLAY and DBUS_SESSION_BUS_ADDRESS point at them. When a part cannot
// start, every test fails.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/bus_service.h"
#include "platform/linux/gtk_thread.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "util/result.h"

struct _XDisplay;  // Xlib's display, whose header's macros stay out of the tests

namespace morvane::desktop_test {

using test::eventually;

// Serves org.kde.StatusNotifierWatcher on the session bus from a thread of its own and keeps
// the items that registered, as "<bus name><object path>". It reports a registered host (a
// panel) until told otherwise.
class SniWatcher {
 public:
  Status start(const std::string& bus_address);
  std::vector<std::string> items() const;
  // A panel registers or goes away: the property follows and the watcher's signal is sent.
  void set_host(bool registered);

 private:
  friend struct SniWatcherCalls;
  mutable std::mutex mu_;
  std::vector<std::string> items_;
  std::atomic<bool> host_{true};
  BusService service_;  // last: it stops answering before the rest goes
};

// A client window of the X server, found by its WM_WINDOW_ROLE, as the server sees it.
struct XWindowFacts {
  bool viewable = false;
  int x = 0, y = 0;  // top-left corner of the client area on the root window
  int width = 0, height = 0;
  int depth = 0;
  bool takes_input = true;            // WM_HINTS input
  int min_width = 0, min_height = 0;  // WM_NORMAL_HINTS
  std::vector<std::string> net_wm_state;
  std::vector<long> frame_extents;  // left, right, top, bottom, as the window manager set them
  int input_rectangles = -1;        // of the input shape
};

class Session : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  // Why the session could not start, or "" once it runs.
  const std::string& error() const { return error_; }

  static Session& get();
  linux_os::GtkUiThread& ui() { return *ui_; }
  const std::string& bus_address() const { return bus_address_; }
  SniWatcher& watcher() { return watcher_; }
  std::filesystem::path dir() const { return dir_->path(); }

  // The client window with this role, or none when there is none (mapped or not).
  std::optional<XWindowFacts> window(const std::string& role);
  // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
  bool request_close(const std::string& role);

 private:
  std::string start();

  std::string error_ = "the session was not started";
  std::unique_ptr<test::TempDir> dir_;
  std::vector<pid_t> children_;  // stopped in reverse order
  std::string bus_address_;
  SniWatcher watcher_;
  _XDisplay* display_ = nullptr;  // the test's own connection
  std::unique_ptr<linux_os::GtkUiThread> ui_;
};

// Tests of the desktop: each fails at once when the session could not start.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Session::get().error(), ""); }
  Session& session = Session::get();
};

}  // namespace morvane::desktop_test
