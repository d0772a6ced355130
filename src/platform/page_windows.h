// Page windows: the program's windows, each showing one page of the embedded interface, and the
// events that the host sends to their pages and to its own listeners. Windows are addressed by
// their label ("main", "indicator", "restart", "badge", "callprompt").
//
// Thread safety: every member may be called from any thread. Host listeners and the window-event
// handler are called on the thread that caused the event, with no lock of the facility held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace morvane {

// The properties of one window. Sizes and positions are logical pixels (the window system
// multiplies them by the monitor's scale factor).
struct WindowDefinition {
  std::string label;
  bool create = true;              // made by the framework at start-up
  std::string url = "index.html";  // page path within the embedded files, query allowed
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;  // the page receives file drag enter, leave and drop
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool prevent_overflow = false;
  bool resizable = true;
  bool maximizable = true, minimizable = true, closable = true;
  std::string title = "Morvane";
  bool fullscreen = false;
  bool focus = true;      // takes the focus when shown
  bool focusable = true;  // can take the focus at all
  bool transparent = false;
  bool maximized = false;
  bool visible = true;  // shown at creation
  bool decorations = true;
  bool always_on_bottom = false, always_on_top = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<std::string> theme;  // "light" or "dark"; none follows the system
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<uint32_t> background_color;  // RGBA
  std::optional<std::string> background_throttling;
  std::optional<std::string> data_directory;
};

struct PhysicalPosition {
  int32_t x = 0, y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
  int32_t width = 0, height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
struct LogicalSize {
  double width = 0, height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// A monitor in physical pixels; the work area leaves out task bars and docks.
struct MonitorInfo {
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_position;
  PhysicalSize work_size;
  double scale_factor = 1.0;
};

// An event of a window that the host may act on. A close request closes the window unless the
// handler sets `prevent_close`.
struct WindowEvent {
  enum class Kind { CloseRequested };
  Kind kind = Kind::CloseRequested;
  std::string label;
  bool prevent_close = false;
};

// The file-drop events a window's page receives (when its definition enables drops). Browsers
// never reveal dropped files' paths, so the drop comes from the window system as a host event.
inline constexpr std::string_view kDragEnterEvent = "window:drag-enter";  // {paths}
inline constexpr std::string_view kDragLeaveEvent = "window:drag-leave";  // null
inline constexpr std::string_view kDragDropEvent = "window:drag-drop";    // {paths}

using HostListener = std::function<void(const nlohmann::ordered_json& payload)>;
using WindowEventHandler = std::function<void(WindowEvent&)>;

class PageWindows {
 public:
  virtual ~PageWindows() = default;

  // Makes a window from its definition; fails when the label is taken.
  virtual Status create(const WindowDefinition& definition) = 0;
  virtual bool exists(std::string_view label) const = 0;
  // The address at which the window's page is served, or "" when there is no such window.
  virtual std::string page_address(std::string_view label) const = 0;

  // Window requests; each fails when the window does not exist or the system refuses.
  virtual Status show(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Status unminimize(std::string_view label) = 0;
  virtual Status minimize(std::string_view label) = 0;  // iconify: it stays in the task bar
  virtual Status set_focus(std::string_view label) = 0;
  virtual Status close(std::string_view label) = 0;
  virtual Result<bool> is_visible(std::string_view label) const = 0;
  virtual Status set_size(std::string_view label, LogicalSize size) = 0;
  virtual Status set_position(std::string_view label, PhysicalPosition position) = 0;
  virtual Status set_focusable(std::string_view label, bool focusable) = 0;
  virtual Status set_ignore_cursor_events(std::string_view label, bool ignore) = 0;
  // The primary monitor, or none when the system reports none.
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;

  // Sends an event to every window's page and to the host's own listeners of that name.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // Sends an event to the page of one window only.
  virtual void emit_to(std::string_view label, std::string_view event,
                       const nlohmann::ordered_json& payload) = 0;
  // The host's own listeners of events sent with emit().
  virtual void listen(std::string event, HostListener handler) = 0;

  virtual void set_window_event_handler(WindowEventHandler handler) = 0;
};

// The carrier of the pages: serves them at an address and delivers events to the pages that are
// connected for a window label. The bridge server implements it.
class PageChannel {
 public:
  virtual ~PageChannel() = default;
  // The full address of `url` (a page path, query allowed) for the window `label`.
  virtual std::string page_address(std::string_view label, std::string_view url) const = 0;
  // `label` empty: every connected page.
  virtual void send_event(std::string_view label, std::string_view event,
                          const nlohmann::ordered_json& payload) = 0;
  // Disconnects the pages of a window that has closed.
  virtual void close_pages(std::string_view label) = 0;
};

// Windows as records in memory: the state every request changes, the host listeners and the
// window-event handler. Delivery of page events is left to deliver(). The simulated desktop and
// the headless one build on it.
class MemoryPageWindows : public PageWindows {
 public:
  struct Record {
    WindowDefinition definition;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool focusable = true;
    bool ignore_cursor_events = false;
    LogicalSize size;
    std::optional<PhysicalPosition> position;  // none until moved
  };

  Status create(const WindowDefinition& definition) override;
  bool exists(std::string_view label) const override;
  std::string page_address(std::string_view label) const override;
  Status show(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status minimize(std::string_view label) override;
  Status set_focus(std::string_view label) override;
  Status close(std::string_view label) override;
  Result<bool> is_visible(std::string_view label) const override;
  Status set_size(std::string_view label, LogicalSize size) override;
  Status set_position(std::string_view label, PhysicalPosition position) override;
  Status set_focusable(std::string_view label, bool focusable) override;
  Status set_ignore_cursor_events(std::string_view label, bool ignore) override;
  std::optional<MonitorInfo> primary_monitor() const override;
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view label, std::string_view event,
               const nlohmann::ordered_json& payload) override;
  void listen(std::string event, HostListener handler) override;
  void set_window_event_handler(WindowEventHandler handler) override;

  // What the window system reports.
  void set_primary_monitor(std::optional<MonitorInfo> monitor);
  // A close request from the user (title bar, system menu): the handler may prevent it.
  void request_close(std::string_view label);
  // Files dragged from the desktop and dropped on a window: drag enter, then drop, both with
  // the absolute paths. Nothing happens when the window is missing or takes no drops.
  void drop_files(std::string_view label, const std::vector<std::string>& paths);
  // The files were dragged over the window and away again.
  void drag_leave(std::string_view label);

  std::optional<Record> record(std::string_view label) const;
  std::vector<std::string> labels() const;

 protected:
  // Hands an event to the pages: `label` empty means every window.
  virtual void deliver(std::string_view label, std::string_view event,
                       const nlohmann::ordered_json& payload) = 0;
  // The page address of a window's url.
  virtual std::string address_of(std::string_view label, std::string_view url) const = 0;
  // Called after a window was closed.
  virtual void on_closed(std::string_view /*label*/) {}
  // Called first by every window request (named as in this interface, e.g. "show"); an error
  // fails the request before it changes anything.
  virtual Status before_request(std::string_view /*request*/, std::string_view /*label*/) {
    return {};
  }
  // Runs `apply` on the window's record under the lock; fails when the window is missing.
  Status update_record(std::string_view request, std::string_view label,
                       const std::function<void(Record&)>& apply);

 private:
  bool drops_enabled(std::string_view label) const;

  mutable std::mutex mu_;
  std::map<std::string, Record, std::less<>> windows_;
  std::optional<MonitorInfo> monitor_;
  std::vector<std::pair<std::string, HostListener>> listeners_;  // event name, handler
  WindowEventHandler window_event_handler_;
};

}  // namespace morvane
