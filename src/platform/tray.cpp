/*
 * Checks, searches and edits a tray menu held as a tree of records. MemoryTray accepts a spec
 * through show() only after validation, and the later edits of entries and tooltip fail until
 * then. Ids are unique across the whole tree, which lets one id address an entry at any depth.
 * State is guarded by mu_, and the host handler is called outside it.
 */
#include "platform/tray.h"

#include <algorithm>
#include <set>

namespace morvane {

namespace {

// 16 * 16 * 4 = 1024 bytes.
constexpr size_t kItemIconBytes = kTrayItemIconSize * kTrayItemIconSize * 4;

// The one `ids` set is passed down through the recursion, so an id repeated in different submenus
// is caught as well. Stops at the first fault. A separator is skipped before any check and needs
// no id; a submenu without children is accepted.
Status validate_items(const std::vector<TrayMenuItem>& items, std::set<std::string>& ids) {
  for (const TrayMenuItem& item : items) {
    if (item.kind == TrayItemKind::Separator) continue;
    if (item.id.empty()) return err("tray menu entry \"" + item.text + "\" has no id");
    if (!ids.insert(item.id).second) return err("tray menu id \"" + item.id + "\" is used twice");
    if (!item.icon.empty() && item.icon.size() != kItemIconBytes) {
      return err("tray menu icon of \"" + item.id + "\" is not 16 x 16 RGBA");
    }
    if (item.kind != TrayItemKind::Submenu && !item.children.empty()) {
      return err("tray menu entry \"" + item.id + "\" has children but is no submenu");
    }
    if (item.kind == TrayItemKind::Submenu) {
      if (Status s = validate_items(item.children, ids); !s) return s;
    }
  }
  return {};
}

void collect_ids(const std::vector<TrayMenuItem>& items, std::set<std::string>& ids) {
  for (const TrayMenuItem& item : items) {
    if (item.kind != TrayItemKind::Separator) ids.insert(item.id);
    collect_ids(item.children, ids);
  }
}

// Depth-first search shared by the const and mutable overloads; the return type follows the
// constness of `items`. The pointer refers into the menu's own vectors, so an insertion can
// invalidate it: use it only while the lock that guards the menu is held.
template <class Items>
auto find_in(Items& items, std::string_view id) -> decltype(&items[0]) {
  for (auto& item : items) {
    if (item.kind != TrayItemKind::Separator && item.id == id) return &item;
    if (auto* found = find_in(item.children, id)) return found;
  }
  return nullptr;
}

}  // namespace

Status validate_tray_menu(const std::vector<TrayMenuItem>& menu) {
  std::set<std::string> ids;
  return validate_items(menu, ids);
}

TrayMenuItem* find_tray_item(std::vector<TrayMenuItem>& menu, std::string_view id) {
  return find_in(menu, id);
}

const TrayMenuItem* find_tray_item(const std::vector<TrayMenuItem>& menu, std::string_view id) {
  return find_in(menu, id);
}

Status MemoryTray::show(TraySpec spec) {
  // The sides are tested first, so a negative one never reaches the cast. The cast makes the
  // product size_t instead of int; a 32 x 32 image needs 4096 bytes.
  if (spec.image.width <= 0 || spec.image.height <= 0 ||
      spec.image.rgba.size() != static_cast<size_t>(spec.image.width) * spec.image.height * 4) {
    return err("tray icon image is empty or its size does not match");
  }
  if (Status s = validate_tray_menu(spec.menu); !s) return s;
  std::lock_guard lock(mu_);
  if (shown_) return err("tray icon \"" + spec_.id + "\" is already shown");
  spec_ = std::move(spec);
  shown_ = true;
  return {};
}

// `change` must not call a method of the tray that takes mu_, which is already held here. It must
// also leave the id alone, since uniqueness is not checked again.
Status MemoryTray::change_item(std::string_view id,
                               const std::function<void(TrayMenuItem&)>& change) {
  std::lock_guard lock(mu_);
  if (!shown_) return err("tray icon is not shown");
  TrayMenuItem* item = find_tray_item(spec_.menu, id);
  if (!item) return err("no tray menu entry \"" + std::string(id) + "\"");
  change(*item);
  return {};
}

Status MemoryTray::set_text(std::string_view id, std::string text) {
  return change_item(id, [&](TrayMenuItem& item) { item.text = std::move(text); });
}

Status MemoryTray::set_checked(std::string_view id, bool checked) {
  // Starts true so that a failed lookup keeps its own error: the lambda does not run then, and the
  // message about the kind applies only to an entry that was found.
  bool is_check = true;
  Status s = change_item(id, [&](TrayMenuItem& item) {
    is_check = item.kind == TrayItemKind::Check;
    if (is_check) item.checked = checked;
  });
  if (s && !is_check) return err("tray menu entry \"" + std::string(id) + "\" is no check item");
  return s;
}

Status MemoryTray::insert(size_t position, TrayMenuItem item) {
  // Checks the new entry and its children among themselves; clashes with the present menu are
  // looked for below, under the lock, so that the menu cannot change between check and insertion.
  if (Status s = validate_tray_menu({item}); !s) return s;
  std::lock_guard lock(mu_);
  if (!shown_) return err("tray icon is not shown");
  std::set<std::string> ids;
  collect_ids(spec_.menu, ids);
  std::set<std::string> new_ids;
  collect_ids({item}, new_ids);
  for (const std::string& id : new_ids) {
    if (ids.count(id)) return err("tray menu id \"" + id + "\" is used twice");
  }
  // With three top-level entries, position 10 becomes 3 and the entry is appended.
  position = std::min(position, spec_.menu.size());
  spec_.menu.insert(spec_.menu.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  return {};
}

Status MemoryTray::set_tooltip(std::string tooltip) {
  std::lock_guard lock(mu_);
  if (!shown_) return err("tray icon is not shown");
  spec_.tooltip = std::move(tooltip);
  return {};
}

void MemoryTray::set_menu_handler(TrayMenuHandler handler) {
  std::lock_guard lock(mu_);
  menu_handler_ = std::move(handler);
}

void MemoryTray::set_icon_handler(TrayIconHandler handler) {
  std::lock_guard lock(mu_);
  icon_handler_ = std::move(handler);
}

bool MemoryTray::host_present() const {
  std::lock_guard lock(mu_);
  return host_present_;
}

void MemoryTray::set_host_handler(TrayHostHandler handler) {
  std::lock_guard lock(mu_);
  host_handler_ = std::move(handler);
}

void MemoryTray::set_host_present(bool present) {
  TrayHostHandler handler;
  {
    std::lock_guard lock(mu_);
    // Repeating the present state returns here, so the handler is not called for it.
    if (host_present_ == present) return;
    host_present_ = present;
    handler = host_handler_;
  }
  // Called without the lock, so the handler may use the tray, for example host_present().
  if (handler) handler(present);
}

}  // namespace morvane
