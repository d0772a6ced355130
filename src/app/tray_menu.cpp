/*
 * Builds the tray menu from a fixed table of translated items, the mode submenu and the
 * private-mode check, and turns clicks into program actions by item id. build_tray has to come
 * first: it installs the handlers, shows the icon and fills the shared tray_restart slot, which
 * retranslate_tray_menu and add_tray_restart_item later read under its lock. A click on a mode or
 * on private mode changes the settings and broadcasts the state, and the "state" listener then
 * brings the check marks in step through sync_tray_checks. Handlers and listeners hold the App
 * weakly and do nothing once it is gone.
 */
#include "app/tray_menu.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "ai/modes.h"
#include "app/app_events.h"
#include "app/dictation_entry.h"
#include "app/main_window.h"
#include "app/quit.h"
#include "app/recorder_host.h"
#include "app/settings_change.h"
#include "app/state_view.h"
#include "app/tray_icons.h"
#include "services/events.h"
#include "store/data_store.h"
#include "update/update.h"
#include "util/i18n.h"
#include "util/threads.h"

namespace morvane {

namespace {

// Spelled with an underscore, so it does not begin with "mode:" and on_tray_menu_event cannot take
// the submenu itself for a mode.
constexpr std::string_view kModeMenuId = "mode_menu";  // the tray wants an id on every submenu
constexpr std::string_view kGoPrefix = "go:";

// The items with an icon and a translated text, in menu order; also the list that
// retranslate_tray_menu walks.
struct TranslatedItem {
  std::string_view id;
  std::string_view text;  // Russian source text
  TrayGlyph glyph;
};
// build_menu picks these rows by index, so adding, removing or moving a row means changing the
// indexes there too. Each id needs a matching branch in on_tray_menu_event; the "go:" rows share
// one, which takes the page name from the rest of the id.
constexpr std::array<TranslatedItem, 11> kTranslatedItems = {{
    {"dictate", "Начать запись", TrayGlyph::Record},
    {"paste_last", "Вставить последний текст ещё раз", TrayGlyph::Return},
    {"note", "Новая заметка", TrayGlyph::Page},
    {"meeting", "Записать встречу / остановить", TrayGlyph::People},
    {"open", "Открыть Morvane", TrayGlyph::Levels},
    {"go:meetings", "Встречи", TrayGlyph::People},
    {"go:notes", "Заметки", TrayGlyph::Page},
    {"go:archive", "История", TrayGlyph::History},
    {"go:dictation", "Настройки", TrayGlyph::Sliders},
    {"check_update", "Проверить обновления…", TrayGlyph::Refresh},
    {"quit", "Выйти", TrayGlyph::Power},
}};

TrayMenuItem menu_item_translated(const TranslatedItem& entry) {
  TrayMenuItem item;
  item.id = entry.id;
  item.text = t(entry.text);
  item.icon = tray_glyph(entry.glyph);
  return item;
}

TrayMenuItem check_item(std::string id, std::string text, bool checked) {
  TrayMenuItem item;
  item.kind = TrayItemKind::Check;
  item.id = std::move(id);
  item.text = std::move(text);
  item.checked = checked;
  return item;
}

// on_tray_menu_event cuts the same prefix off again, so a mode with id "x" becomes "mode:x" here
// and "x" there.
std::string mode_item_id(std::string_view mode_id) {
  return std::string(kModeItemPrefix) + std::string(mode_id);
}

// A stored mode that matches no known id leaves the whole submenu unchecked.
TrayMenuItem make_mode_menu_item(const DictationMode& mode, const std::string& dictation_mode) {
  return check_item(mode_item_id(mode.id), t(mode.title), mode.id == dictation_mode);
}

std::vector<TrayMenuItem> build_mode_menu_items(const std::string& dictation_mode) {
  std::vector<TrayMenuItem> items;
  for (const DictationMode& mode : dictation_modes()) {
    items.push_back(make_mode_menu_item(mode, dictation_mode));
  }
  return items;
}

TrayMenuItem separator() {
  TrayMenuItem item;
  item.kind = TrayItemKind::Separator;
  return item;
}

std::vector<TrayMenuItem> build_menu(bool private_mode, const std::string& dictation_mode) {
  const auto& e = kTranslatedItems;
  TrayMenuItem modes;
  modes.kind = TrayItemKind::Submenu;
  modes.id = kModeMenuId;
  modes.text = t(kModeMenuText);
  modes.children = build_mode_menu_items(dictation_mode);
  return {menu_item_translated(e[0]),
          menu_item_translated(e[1]),
          menu_item_translated(e[2]),
          std::move(modes),
          menu_item_translated(e[3]),
          separator(),
          check_item(std::string(kPrivateItemId), t(kPrivateItemText), private_mode),
          separator(),
          menu_item_translated(e[4]),
          menu_item_translated(e[5]),
          menu_item_translated(e[6]),
          menu_item_translated(e[7]),
          menu_item_translated(e[8]),
          menu_item_translated(e[9]),
          separator(),
          menu_item_translated(e[10])};
}

TrayMenuItem restart_item() {
  TrayMenuItem item;
  item.id = kRestartItemId;
  item.text = t(kUpdateReadyText);
  return item;
}

// Takes the mode by value because the callback moves it into the settings; the string must not be
// used after that.
void choose_mode(const App& app, std::string mode) {
  change_settings(app, [&mode](Settings& s) { s.dictation_mode = std::move(mode); });
  broadcast_state(app);  // the "state" listener moves the check marks
}

void toggle_private_mode(const App& app) {
  // The callback carries the new value out, so the mark shows what the change itself wrote and not
  // a value read before it.
  bool now = false;
  change_settings(app, [&now](Settings& s) {
    s.private_mode = !s.private_mode;
    now = s.private_mode;
  });
  (void)app.platform().tray->set_checked(kPrivateItemId, now);
  broadcast_state(app);
}

}  // namespace

Status build_tray(const AppHandle& app, const TrayImage& icon, bool private_mode,
                  const std::string& dictation_mode) {
  Tray* tray = app->platform().tray;
  if (!tray) return err("no tray on this desktop");
  TrayMenuItem restart = restart_item();
  // The restart item enters the menu much later, if at all, so it is checked here, where a refusal
  // can still fail the build before an icon appears.
  if (Status s = validate_tray_menu({restart}); !s) return s;
  TraySpec spec;
  spec.id = kTrayIconId;
  spec.image = icon;
  spec.tooltip = kTrayTooltip;
  spec.menu = build_menu(private_mode, dictation_mode);
  // A left click is kept for on_tray_icon_event, which shows the main window.
  spec.menu_on_left_click = false;

  // The tray keeps these handlers, so they capture a weak pointer; a strong one would let the tray
  // hold the App alive.
  std::weak_ptr<App> weak = app;
  // Both handlers are installed before show, so the first click on the visible icon already finds
  // them.
  tray->set_menu_handler([weak](const std::string& id) {
    if (AppHandle a = weak.lock()) on_tray_menu_event(a, id);
  });
  tray->set_icon_handler([weak](const TrayIconEvent& event) {
    if (AppHandle a = weak.lock()) on_tray_icon_event(*a, event);
  });
  if (Status s = tray->show(std::move(spec)); !s) return s;
  // Filled only after show has succeeded. Until then the slot holds no item from this build, and
  // add_tray_restart_item returns early on an empty slot. The final false marks the item as not
  // yet inserted.
  app->shell().tray_restart.set(TrayRestartSlot{tray, std::move(restart), false});
  return {};
}

void on_tray_menu_event(const AppHandle& app, std::string_view id) {
  if (id == "open") {
    show_main_window(*app);
  } else if (id == "note") {
    toggle_note_dictation(app);
  } else if (id == "quit") {
    spawn_quit_thread(app);
  } else if (id.starts_with(kGoPrefix)) {
    // The window is shown before the page event is sent to it; "go:notes" sends the page "notes".
    show_main_window(*app);
    emit_to(app->windows(), kMainWindowLabel, GoToPage{std::string(id.substr(kGoPrefix.size()))});
  } else if (id.size() > 4 && id.starts_with(kModeItemPrefix)) {
    choose_mode(*app, std::string(id.substr(kModeItemPrefix.size())));
  } else if (id == "dictate") {
    press_dictation_hotkey(app);
  } else if (id == "meeting") {
    // Runs on a thread of its own, so the tray's thread is not held up. The captured handle keeps
    // the App alive until the worker ends.
    app->threads().spawn("meeting toggle", [app] { toggle_meeting_worker(app); });
  } else if (id == kPrivateItemId) {
    toggle_private_mode(*app);
  } else if (id == kRestartItemId) {
    // Without an update environment the click does nothing. The task captures the shared pointer,
    // so the environment lives as long as the install runs.
    if (std::shared_ptr<const UpdateEnv> env = app->update_env()) {
      app->threads().spawn("update install",
                           [app, env] { install_update_worker(app->update_cycle(), *env); });
    }
  } else if (id == "paste_last") {
    paste_last_text(app);
  } else if (id == "check_update") {
    if (std::shared_ptr<const UpdateEnv> env = app->update_env()) {
      app->executor().post([app, env] { check_updates_now(app->update_cycle(), *env); });
    }
  }
}

void on_tray_icon_event(const App& app, const TrayIconEvent& event) {
  // Both the press and the release of one left click show the window; that is harmless.
  if (event.kind == TrayIconEventKind::Click && event.button == TrayMouseButton::Left) {
    show_main_window(app);
  }
}

// Texts are set by id on the live menu and nothing is rebuilt, so check marks and item order stay
// as they are.
void retranslate_tray_menu(const App& app) {
  Tray* tray = app.platform().tray;
  if (!tray) return;
  for (const TranslatedItem& entry : kTranslatedItems) {
    (void)tray->set_text(entry.id, t(entry.text));
  }
  (void)tray->set_text(kPrivateItemId, t(kPrivateItemText));
  (void)tray->set_text(kModeMenuId, t(kModeMenuText));
  for (const DictationMode& mode : dictation_modes()) {
    (void)tray->set_text(mode_item_id(mode.id), t(mode.title));
  }
  auto slot = app.shell().tray_restart.lock();
  if (!slot->item) return;
  // The stored text changes even while the item still waits, so a later insert shows the current
  // language. The live menu is touched only if the item is already in this tray.
  slot->item->text = t(kUpdateReadyText);
  if (slot->inserted && slot->tray == tray) (void)tray->set_text(kRestartItemId, slot->item->text);
}

// The payload is checked level by level, since a missing or mistyped member must not clear a mark
// that is already right.
void sync_tray_checks(const App& app, const nlohmann::ordered_json& state) {
  Tray* tray = app.platform().tray;
  if (!tray || !state.is_object()) return;
  auto settings = state.find("settings");
  if (settings == state.end() || !settings->is_object()) return;
  if (auto p = settings->find("private_mode"); p != settings->end() && p->is_boolean()) {
    (void)tray->set_checked(kPrivateItemId, p->get<bool>());
  }
  if (auto m = settings->find("dictation_mode"); m != settings->end() && m->is_string()) {
    const std::string& mode = m->get_ref<const std::string&>();
    // Walks every mode, because the previous one has to be unchecked as well: going from "a" to
    // "b" sets "mode:a" to false and "mode:b" to true.
    for (const DictationMode& row : dictation_modes()) {
      (void)tray->set_checked(mode_item_id(row.id), row.id == mode);
    }
  }
}

void listen_lang_changed(const AppHandle& app) {
  std::weak_ptr<App> weak = app;
  app->windows().listen(std::string(kLangChangedEvent), [weak](const nlohmann::ordered_json&) {
    if (AppHandle a = weak.lock()) retranslate_tray_menu(*a);
  });
}

void listen_state(const AppHandle& app) {
  std::weak_ptr<App> weak = app;
  app->windows().listen(std::string(kStateEvent), [weak](const nlohmann::ordered_json& payload) {
    if (AppHandle a = weak.lock()) sync_tray_checks(*a, payload);
  });
}

// Does nothing if the slot is empty, the item is already in, or the tray is not the one the item
// was built for.
void add_tray_restart_item(const App& app) {
  auto slot = app.shell().tray_restart.lock();
  if (!slot->item || slot->inserted || slot->tray != app.platform().tray) return;
  // The flag is set only when the insert succeeds, so after a failure a later call tries again.
  if (slot->tray->insert(0, *slot->item)) slot->inserted = true;
}

void set_tray_tooltip(const App& app, const std::string& text) {
  if (Tray* tray = app.platform().tray) (void)tray->set_tooltip(text);
}

}  // namespace morvane
