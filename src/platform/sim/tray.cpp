/*
 * Plays the user's part on the tray state inherited from MemoryTray. A click or icon event checks
 * and updates that state under mu_, copies the handler out, and calls it after the lock is
 * released. The read-back methods return copies, so later menu changes do not show in them.
 */
#include "platform/sim/tray.h"

namespace morvane::sim {

Status SimTray::click(std::string_view id) {
  TrayMenuHandler handler;
  {
    std::lock_guard lock(mu_);
    if (!shown_) return err("tray icon is not shown");
    // Separators are never found by id, so they fail here as a missing entry.
    TrayMenuItem* item = find_tray_item(spec_.menu, id);
    if (!item) return err("no tray menu entry \"" + std::string(id) + "\"");
    if (item->kind == TrayItemKind::Submenu) return err("\"" + item->id + "\" is a submenu");
    if (!item->enabled) return err("\"" + item->id + "\" is disabled");
    // The flip comes after the enabled check, so a refused click leaves the mark alone, and before
    // the handler, which then reads the new state.
    if (item->kind == TrayItemKind::Check) item->checked = !item->checked;
    handler = menu_handler_;
  }
  // mu_ is not recursive: a handler that calls set_checked() or item() would deadlock if it ran
  // inside the block above.
  if (handler) handler(std::string(id));
  return {};
}

void SimTray::icon_event(const TrayIconEvent& event) {
  TrayIconHandler handler;
  {
    std::lock_guard lock(mu_);
    if (!shown_) return;
    // Only the release counts, so right_click(), which sends Down and then Up, adds one to the
    // count and not two.
    bool opens = event.kind == TrayIconEventKind::Click && event.state == TrayButtonState::Up &&
                 (event.button == TrayMouseButton::Right ||
                  (event.button == TrayMouseButton::Left && spec_.menu_on_left_click));
    if (opens) ++menu_opened_;
    handler = icon_handler_;
  }
  if (handler) handler(event);
}

void SimTray::left_click() {
  icon_event({TrayIconEventKind::Click, TrayMouseButton::Left, TrayButtonState::Down});
  icon_event({TrayIconEventKind::Click, TrayMouseButton::Left, TrayButtonState::Up});
}

void SimTray::right_click() {
  icon_event({TrayIconEventKind::Click, TrayMouseButton::Right, TrayButtonState::Down});
  icon_event({TrayIconEventKind::Click, TrayMouseButton::Right, TrayButtonState::Up});
}

bool SimTray::shown() const {
  std::lock_guard lock(mu_);
  return shown_;
}

TraySpec SimTray::spec() const {
  std::lock_guard lock(mu_);
  return spec_;
}

std::vector<TrayMenuItem> SimTray::menu() const {
  std::lock_guard lock(mu_);
  return spec_.menu;
}

std::optional<TrayMenuItem> SimTray::item(std::string_view id) const {
  std::lock_guard lock(mu_);
  const TrayMenuItem* found = find_tray_item(spec_.menu, id);
  if (!found) return std::nullopt;
  return *found;
}

std::string SimTray::tooltip() const {
  std::lock_guard lock(mu_);
  return spec_.tooltip;
}

int SimTray::menu_opened_count() const {
  std::lock_guard lock(mu_);
  return menu_opened_;
}

}  // namespace morvane::sim
