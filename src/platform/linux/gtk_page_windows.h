// Page windows on an X11 desktop: every window record (MemoryPageWindows) has a GTK 3 window
// holding a WebKitGTK view of the window's page, loaded from the page channel at the window's
// own address (which carries its key). The record is the host's view of the window and answers
// at once; the request is then carried out on the UI thread, in the order the requests came.
//
// The definition's flags map onto the window: frame (decorations), resizable with minimum and
// maximum sizes, centred or placed, transparent window and page (an RGBA visual and a clear page
// background), kept above others, no taskbar or pager entry, focus taken on showing or not, and
// never focused at all (the window refuses input focus). Ignoring the mouse gives the window an
// empty input shape, so clicks reach the window below.
//
// Events: a close request from the title bar goes to the window-event handler (on the UI thread)
// and closes the window unless the handler prevents it; the user's minimising and focus changes
// are kept in the record. Files dragged in from another program are taken before WebKit (whose
// page would get them without their paths) and reach the page as the drag-drop window events
// with their local paths. The primary monitor is read again before every request. A page may
// navigate only within the channel's origin; any other address stays unopened. The pages follow
// the desktop's colour scheme, text scaling and contrast (colour_scheme.h, web_view_desktop.h).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/desktop_module.h"
#include "platform/linux/gtk_thread.h"
#include "platform/linux/page_windows.h"

struct _WebKitWebContext;  // WebKitWebContext, kept out of this header

namespace morvane::linux_os {

class ColourSchemeFollower;

class GtkPageWindows final : public HeadlessPageWindows {
 public:
  // `channel` and `ui` outlive this object.
  GtkPageWindows(PageChannel& channel, GtkUiThread& ui, WebStorageFolders storage = {});
  // Destroys the windows that are left (waits for the UI thread unless called on it).
  ~GtkPageWindows() override;

  Status create(const WindowDefinition& definition) override;
  Status show(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status minimize(std::string_view label) override;
  Status set_focus(std::string_view label) override;
  Status close(std::string_view label) override;
  Status set_size(std::string_view label, LogicalSize size) override;
  Status set_position(std::string_view label, PhysicalPosition position) override;
  Status set_focusable(std::string_view label, bool focusable) override;
  Status set_ignore_cursor_events(std::string_view label, bool ignore) override;

  struct Native;  // a window's GTK objects; touched only on the UI thread

 protected:
  void on_closed(std::string_view label) override;

 private:
  // Runs `apply` on the window's GTK objects on the UI thread, when the window still exists.
  void on_native(std::string_view label, std::function<void(Native&)> apply);
  void build(const WindowDefinition& definition, const std::string& address);
  void refresh_monitor();
  // Called on the UI thread by the window's signals.
  friend struct NativeSignals;

  GtkUiThread& ui_;
  const WebStorageFolders storage_;
  std::mutex order_mu_;  // a request's record change and its posting happen together
  // UI thread only: the windows, and the web context their pages share (made with the first).
  std::map<std::string, std::unique_ptr<Native>, std::less<>> natives_;
  _WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<ColourSchemeFollower> colour_scheme_;  // the desktop's light or dark
};

}  // namespace morvane::linux_os
