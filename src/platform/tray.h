// The tray icon and its menu. The program builds the whole menu as plain records, hands it over
// once with show(), and afterwards changes single entries by id. Clicks on items and mouse
// events on the icon come back through the two handlers (on a thread of the facility).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace morvane {

enum class TrayItemKind { Item, Check, Submenu, Separator };

inline constexpr int kTrayItemIconSize = 16;  // item icons are 16 x 16 RGBA

struct TrayMenuItem {
  TrayItemKind kind = TrayItemKind::Item;
  std::string id;  // every entry but a separator has a unique id; clicks deliver it
  std::string text;
  bool enabled = true;
  bool checked = false;                // check items only
  std::vector<uint8_t> icon;           // empty, or 16 x 16 x 4 bytes of RGBA
  std::vector<TrayMenuItem> children;  // submenus only
};

struct TrayImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width x height x 4 bytes
};

struct TraySpec {
  std::string id;
  TrayImage image;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;  // the menu always opens on a right click
};

enum class TrayMouseButton { Left, Right, Middle };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class TrayButtonState { Down, Up };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  TrayMouseButton button = TrayMouseButton::Left;
  TrayButtonState state = TrayButtonState::Up;
};

using TrayMenuHandler = std::function<void(const std::string& item_id)>;
using TrayIconHandler = std::function<void(const TrayIconEvent&)>;
using TrayHostHandler = std::function<void(bool present)>;

class Tray {
 public:
  virtual ~Tray() = default;
  // Creates the icon with its menu; fails on a malformed menu or image, or when already shown.
  virtual Status show(TraySpec spec) = 0;
  // Later changes; each fails when no entry has the id (or the icon is not shown yet).
  virtual Status set_text(std::string_view id, std::string text) = 0;
  virtual Status set_checked(std::string_view id, bool checked) = 0;
  // Inserts an entry into the top level of the menu; a position past the end appends.
  virtual Status insert(size_t position, TrayMenuItem item) = 0;
  virtual Status set_tooltip(std::string tooltip) = 0;
  virtual void set_menu_handler(TrayMenuHandler handler) = 0;
  virtual void set_icon_handler(TrayIconHandler handler) = 0;
  // Whether the desktop shows the icon at all: a panel (a StatusNotifier host) is there. Without
  // one the icon reaches nobody and the program must stay reachable through its window.
  virtual bool host_present() const = 0;
  // Called (on a thread of the facility) each time a panel appears or goes away.
  virtual void set_host_handler(TrayHostHandler handler) = 0;
};

// Checks ids (present, unique), kinds (only submenus have children) and icon sizes.
Status validate_tray_menu(const std::vector<TrayMenuItem>& menu);
// The entry with the id anywhere in the tree, or nullptr.
TrayMenuItem* find_tray_item(std::vector<TrayMenuItem>& menu, std::string_view id);
const TrayMenuItem* find_tray_item(const std::vector<TrayMenuItem>& menu, std::string_view id);

// A tray that keeps the icon and its menu in memory and shows nothing. The simulated desktop
// builds on it; so does a desktop without a tray service.
class MemoryTray : public Tray {
 public:
  Status show(TraySpec spec) override;
  Status set_text(std::string_view id, std::string text) override;
  Status set_checked(std::string_view id, bool checked) override;
  Status insert(size_t position, TrayMenuItem item) override;
  Status set_tooltip(std::string tooltip) override;
  void set_menu_handler(TrayMenuHandler handler) override;
  void set_icon_handler(TrayIconHandler handler) override;
  bool host_present() const override;
  void set_host_handler(TrayHostHandler handler) override;
  // A panel appeared or went away; the host handler hears of a change only.
  void set_host_present(bool present);

 protected:
  // Runs `change` on the entry with the id under the lock.
  Status change_item(std::string_view id, const std::function<void(TrayMenuItem&)>& change);

  mutable std::mutex mu_;
  bool shown_ = false;
  TraySpec spec_;
  TrayMenuHandler menu_handler_;
  TrayIconHandler icon_handler_;
  bool host_present_ = true;  // a memory tray stands for a desktop that shows it
  TrayHostHandler host_handler_;
};

}  // namespace morvane
