// The simulated tray: keeps the icon and menu like the real one, lets a test click items and
// the icon, and reads the menu back.
#pragma once

#include <optional>

#include "platform/tray.h"

namespace morvane::sim {

class SimTray : public MemoryTray {
 public:
  // Clicks an enabled item as the user would: a check item flips its mark first (as native
  // menus do), then the menu handler receives the id. Fails for a missing, disabled,
  // separator or submenu entry, and before show().
  Status click(std::string_view id);
  // Delivers a mouse event on the icon; a released right button (or left, when so configured)
  // opens the menu.
  void icon_event(const TrayIconEvent& event);
  void left_click();   // a press and a release of the left button
  void right_click();  // a press and a release of the right button

  bool shown() const;
  TraySpec spec() const;
  std::vector<TrayMenuItem> menu() const;
  std::optional<TrayMenuItem> item(std::string_view id) const;
  std::string tooltip() const;
  int menu_opened_count() const;

 private:
  int menu_opened_ = 0;
};

}  // namespace morvane::sim
