// The tray icon on a Linux desktop: a StatusNotifierItem through libayatana-appindicator, whose
// menu the desktop's panel reads over D-Bus (com.canonical.dbusmenu). Without a StatusNotifier
// host on the session bus the library falls back to an XEMBED icon by itself.
//
// The menu model stays in MemoryTray; each change is then carried out on the GTK menu on the UI
// thread, in the order the changes came. A click on an item (on the UI thread) first brings a
// check item's mark into the model, then calls the menu handler. The icon image is written as a
// PNG file into the icon folder, where the panel loads it by name; the tooltip is the item's title.
// StatusNotifier panels open the menu on every click of the icon and report no mouse events, so
// the icon handler is never called. Whether a panel shows the icon at all follows the
// StatusNotifier watcher on the session bus (SniHostWatch).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/gtk_thread.h"
#include "platform/linux/sni_host_watch.h"
#include "platform/tray.h"

namespace morvane::linux_os {

class AppIndicatorTray final : public MemoryTray {
 public:
  // `indicator_id` names the item on the bus; `ui` outlives this object.
  AppIndicatorTray(GtkUiThread& ui, std::string indicator_id, std::filesystem::path icon_dir);
  // Removes the icon (waits for the UI thread unless called on it).
  ~AppIndicatorTray() override;

  Status show(TraySpec spec) override;
  Status set_text(std::string_view id, std::string text) override;
  Status set_checked(std::string_view id, bool checked) override;
  Status insert(size_t position, TrayMenuItem item) override;
  Status set_tooltip(std::string tooltip) override;

  struct Native;  // the indicator and its GTK menu; touched only on the UI thread

 private:
  friend struct TraySignals;
  void clicked(const std::string& id, std::optional<bool> checked);

  GtkUiThread& ui_;
  const std::string indicator_id_;
  const std::filesystem::path icon_dir_;
  std::mutex order_mu_;  // a change of the model and its posting happen together
  std::unique_ptr<Native> native_;
  std::unique_ptr<SniHostWatch> host_watch_;  // last member: it reports into this object
};

}  // namespace morvane::linux_os
