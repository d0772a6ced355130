/*
 * Keeps the windows as records in a map under mu_ and leaves page delivery to the derived class.
 * Requests that change a window first ask before_request, then lock, look the label up and edit
 * the record. At most one record is focused, and a focused record is visible and focusable; each
 * method that changes these flags keeps that so. Listeners, the window-event handler and the
 * derived class's hooks run with mu_ free, so they may call back into the object.
 */
#include "platform/page_windows.h"

namespace morvane {

namespace {

Err no_window(std::string_view label) {
  return err("no window with the label " + std::string(label));
}

}  // namespace

Status MemoryPageWindows::create(const WindowDefinition& definition) {
  if (auto checked = before_request("create", definition.label); !checked) return checked;
  std::lock_guard lock(mu_);
  if (windows_.count(definition.label)) {
    return err("a window with the label " + definition.label + " already exists");
  }
  // The record starts from the definition but holds its own copies of the changing values, so
  // later requests leave the definition as it was given.
  Record r;
  r.definition = definition;
  r.visible = definition.visible;
  r.focusable = definition.focusable;
  r.size = {definition.width, definition.height};
  if (r.visible && definition.focus && r.focusable) {
    // The new record is not in the map yet, so this clears the focus of the existing windows only.
    for (auto& [label, other] : windows_) other.focused = false;
    r.focused = true;
  }
  windows_.emplace(definition.label, std::move(r));
  return {};
}

bool MemoryPageWindows::exists(std::string_view label) const {
  std::lock_guard lock(mu_);
  return windows_.find(label) != windows_.end();
}

std::string MemoryPageWindows::page_address(std::string_view label) const {
  std::string url;
  {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return "";
    url = it->second.definition.url;
  }
  // Works on a copy of the url, so the derived class is called without the lock.
  return address_of(label, url);
}

Status MemoryPageWindows::update_record(std::string_view request, std::string_view label,
                                        const std::function<void(Record&)>& apply) {
  if (auto checked = before_request(request, label); !checked) return checked;
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return no_window(label);
  // The lock is held here, so apply may touch windows_ directly but must not call a public member,
  // which would lock mu_ again, nor erase the record it was given.
  apply(it->second);
  return {};
}

Status MemoryPageWindows::show(std::string_view label) {
  return update_record("show", label, [this](Record& r) {
    // Leaves the minimized flag alone; only unminimize clears it.
    r.visible = true;
    if (r.definition.focus && r.focusable) {
      // The loop also clears this window's own flag, so setting it has to come afterwards.
      for (auto& [other_label, other] : windows_) other.focused = false;
      r.focused = true;
    }
  });
}

Status MemoryPageWindows::hide(std::string_view label) {
  return update_record("hide", label, [](Record& r) {
    r.visible = false;
    r.focused = false;
  });
}

Status MemoryPageWindows::unminimize(std::string_view label) {
  // Does not give back the focus that minimize took away.
  return update_record("unminimize", label, [](Record& r) { r.minimized = false; });
}

Status MemoryPageWindows::minimize(std::string_view label) {
  return update_record("minimize", label, [](Record& r) {
    r.minimized = true;
    r.focused = false;
  });
}

Status MemoryPageWindows::set_focus(std::string_view label) {
  return update_record("set_focus", label, [this](Record& r) {
    // The request still succeeds for a hidden or unfocusable window; the focus just stays where it
    // was.
    if (!r.focusable || !r.visible) return;
    for (auto& [other_label, other] : windows_) other.focused = false;
    r.focused = true;
  });
}

Status MemoryPageWindows::close(std::string_view label) {
  if (auto checked = before_request("close", label); !checked) return checked;
  {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return no_window(label);
    windows_.erase(it);
  }
  // By now the record is gone and the lock is free, so exists() already answers false for this
  // label unless it was created again.
  on_closed(label);
  return {};
}

Result<bool> MemoryPageWindows::is_visible(std::string_view label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return no_window(label);
  // A minimized window still counts as visible, since minimize leaves this flag unchanged.
  return it->second.visible;
}

Status MemoryPageWindows::set_size(std::string_view label, LogicalSize size) {
  return update_record("set_size", label, [size](Record& r) { r.size = size; });
}

Status MemoryPageWindows::set_position(std::string_view label, PhysicalPosition position) {
  return update_record("set_position", label, [position](Record& r) { r.position = position; });
}

Status MemoryPageWindows::set_focusable(std::string_view label, bool focusable) {
  return update_record("set_focusable", label, [focusable](Record& r) {
    r.focusable = focusable;
    // Making the window focusable again later does not return the focus.
    if (!focusable) r.focused = false;
  });
}

Status MemoryPageWindows::set_ignore_cursor_events(std::string_view label, bool ignore) {
  return update_record("set_ignore_cursor_events", label,
                       [ignore](Record& r) { r.ignore_cursor_events = ignore; });
}

std::optional<MonitorInfo> MemoryPageWindows::primary_monitor() const {
  std::lock_guard lock(mu_);
  return monitor_;
}

void MemoryPageWindows::set_primary_monitor(std::optional<MonitorInfo> monitor) {
  std::lock_guard lock(mu_);
  monitor_ = monitor;
}

void MemoryPageWindows::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  // Pages come first, then the host's listeners in the order they were registered.
  deliver("", event, payload);
  std::vector<HostListener> handlers;
  {
    std::lock_guard lock(mu_);
    for (const auto& [name, handler] : listeners_) {
      // Copied so that a handler may call listen(), which needs mu_ and may reallocate the vector.
      // A listener added during this event hears only later ones.
      if (name == event) handlers.push_back(handler);
    }
  }
  for (const auto& handler : handlers) handler(payload);
}

void MemoryPageWindows::emit_to(std::string_view label, std::string_view event,
                                const nlohmann::ordered_json& payload) {
  if (label.empty()) return;  // an empty label would reach every page
  deliver(label, event, payload);
}

void MemoryPageWindows::listen(std::string event, HostListener handler) {
  std::lock_guard lock(mu_);
  listeners_.emplace_back(std::move(event), std::move(handler));
}

// Replaces the earlier handler; an empty one lets every close request go through.
void MemoryPageWindows::set_window_event_handler(WindowEventHandler handler) {
  std::lock_guard lock(mu_);
  window_event_handler_ = std::move(handler);
}

void MemoryPageWindows::request_close(std::string_view label) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mu_);
    if (windows_.find(label) == windows_.end()) return;
    handler = window_event_handler_;
  }
  WindowEvent event{WindowEvent::Kind::CloseRequested, std::string(label)};
  if (handler) handler(event);
  // The handler may have closed the window itself, in which case close() finds no record and its
  // error is of no interest. With prevent_close set, the window stays open.
  if (!event.prevent_close) (void)close(label);
}

bool MemoryPageWindows::drops_enabled(std::string_view label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.definition.drag_drop_enabled;
}

void MemoryPageWindows::drop_files(std::string_view label, const std::vector<std::string>& paths) {
  // The lock is taken and released inside this check, because emit_to ends in the derived class's
  // deliver().
  if (!drops_enabled(label)) return;
  nlohmann::ordered_json payload = {{"paths", paths}};
  emit_to(label, kDragEnterEvent, payload);
  emit_to(label, kDragDropEvent, payload);
}

void MemoryPageWindows::drag_leave(std::string_view label) {
  if (!drops_enabled(label)) return;
  // The nullptr becomes a JSON null payload.
  emit_to(label, kDragLeaveEvent, nullptr);
}

std::optional<MemoryPageWindows::Record> MemoryPageWindows::record(std::string_view label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  // A snapshot: later requests do not change it.
  return it->second;
}

std::vector<std::string> MemoryPageWindows::labels() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  // The map yields labels in sorted order, not creation order: "badge" comes before "main" even if
  // made later.
  for (const auto& [label, r] : windows_) out.push_back(label);
  return out;
}

}  // namespace morvane
