// A stand-in for the desktop module: the entry point and a DesktopModule whose UI never starts,
// so the loader's tests reach a real dlopen without GTK.
#include "platform/linux/desktop_module.h"

namespace {

class FakeDesktopModule final : public morvane::linux_os::DesktopModule {
 public:
  morvane::Result<std::unique_ptr<morvane::linux_os::GtkUiThread>> start_ui(
      const std::string& program_name) override {
    return morvane::err("fake desktop for " + program_name);
  }
  std::unique_ptr<morvane::Tray> make_tray(morvane::linux_os::GtkUiThread&, const std::string&,
                                           const std::filesystem::path&) override {
    return nullptr;
  }
  std::unique_ptr<morvane::Dialogs> make_dialogs(morvane::linux_os::GtkUiThread&) override {
    return nullptr;
  }
  std::unique_ptr<morvane::PageWindows> make_page_windows(
      morvane::PageChannel&, morvane::linux_os::GtkUiThread&,
      morvane::linux_os::WebStorageFolders) override {
    return nullptr;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) morvane::linux_os::DesktopModule*
morvane_desktop_module() {
  static FakeDesktopModule module;
  return &module;
}
