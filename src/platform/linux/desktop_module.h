// The desktop side of the platform (GTK 3, WebKitGTK, the AppIndicator tray) is built as a module
// of its own, `morvane-desktop.so` in the program's private folder, and loaded only when the
// program opens a desktop: a headless start never maps those libraries. The module hands out one
// DesktopModule, whose factories make the GTK facilities; the program uses them through their
// interfaces (virtual calls), so it links nothing of GTK itself.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/dialogs.h"
#include "platform/linux/gtk_thread.h"
#include "platform/page_windows.h"
#include "platform/tray.h"
#include "util/result.h"

namespace morvane::linux_os {

// Where the pages' web storage and web cache are kept; without both, WebKit's defaults (folders
// named after the process in the user's data and cache folders).
struct WebStorageFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
};

class DesktopModule {
 public:
  virtual ~DesktopModule() = default;
  // The GTK UI thread on the display named by DISPLAY (GtkUiThread::start).
  virtual Result<std::unique_ptr<GtkUiThread>> start_ui(const std::string& program_name) = 0;
  // The StatusNotifierItem tray (AppIndicatorTray); `ui` outlives it.
  virtual std::unique_ptr<Tray> make_tray(GtkUiThread& ui, const std::string& indicator_id,
                                          const std::filesystem::path& icon_dir) = 0;
  // GTK's file choosers and message boxes; `ui` outlives them.
  virtual std::unique_ptr<Dialogs> make_dialogs(GtkUiThread& ui) = 0;
  // WebKitGTK page windows; `channel` and `ui` outlive them.
  virtual std::unique_ptr<PageWindows> make_page_windows(PageChannel& channel, GtkUiThread& ui,
                                                         WebStorageFolders storage) = 0;
};

// The module's file name and the C entry point it exports; the entry returns the module's one
// DesktopModule, which lives as long as the module is loaded.
inline constexpr char kDesktopModuleFile[] = "morvane-desktop.so";
inline constexpr char kDesktopModuleEntry[] = "morvane_desktop_module";
using DesktopModuleEntry = DesktopModule* (*)();

}  // namespace morvane::linux_os
