/*
 * Implements the module interface with the GTK classes, each factory building one object and
 * handing its ownership to the caller. The exported C function gives the loader its way in.
 */
#include "platform/linux/desktop_module.h"

#include "platform/linux/gtk_dialogs.h"
#include "platform/linux/gtk_page_windows.h"
#include "platform/linux/gtk_thread.h"
#include "platform/linux/tray.h"

namespace morvane::linux_os {

namespace {

class GtkDesktopModule final : public DesktopModule {
 public:
  Result<std::unique_ptr<GtkUiThread>> start_ui(const std::string& program_name) override {
    return GtkUiThread::start(program_name);
  }
  std::unique_ptr<Tray> make_tray(GtkUiThread& ui, const std::string& indicator_id,
                                  const std::filesystem::path& icon_dir) override {
    return std::make_unique<AppIndicatorTray>(ui, indicator_id, icon_dir);
  }
  std::unique_ptr<Dialogs> make_dialogs(GtkUiThread& ui) override {
    return std::make_unique<GtkDialogs>(ui);
  }
  std::unique_ptr<PageWindows> make_page_windows(PageChannel& channel, GtkUiThread& ui,
                                                 WebStorageFolders storage) override {
    return std::make_unique<GtkPageWindows>(channel, ui, std::move(storage));
  }
};

}  // namespace

}  // namespace morvane::linux_os

// The module's entry point (kDesktopModuleEntry), looked up by name after dlopen.
extern "C" __attribute__((visibility("default"))) morvane::linux_os::DesktopModule*
morvane_desktop_module() {
  // Built on the first call, and later calls return the same object. The module keeps ownership,
  // so the caller must not delete it. C linkage keeps the symbol name plain, and default
  // visibility lets dlsym find it.
  static morvane::linux_os::GtkDesktopModule module;
  return &module;
}
