/*
 * Shows a tray icon and its menu through AppIndicator and GTK, while MemoryTray holds the logical
 * state. Each change goes to the base class first, and only if that succeeds is the matching
 * widget work posted to the UI thread. order_mu_ spans both steps, so changes are posted in the
 * order in which the base class took them. Clicks travel the other way: activated() passes the
 * entry's id and mark to clicked(), which updates the spec and calls the handler.
 */
#include "platform/linux/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>

#include "util/log.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

// Used by the tasks on the UI thread. `items` borrows its widgets, which belong to the menu, and
// holds just the entries with an id, so later changes cannot reach the others.
struct AppIndicatorTray::Native {
  AppIndicator* indicator = nullptr;
  GtkMenu* menu = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> items;
};

namespace {

constexpr const char* kIdKey = "morvane-tray-id";

// The pixbuf uses the given memory without copying it, so it gets its own copy, freed along with
// it. `rgba` must hold width * height * 4 bytes: 22 by 22 pixels take 88 bytes a row and 1936 in
// all.
GdkPixbuf* pixbuf_of(const std::vector<uint8_t>& rgba, int width, int height) {
  auto* copy = static_cast<guchar*>(g_memdup2(rgba.data(), rgba.size()));
  return gdk_pixbuf_new_from_data(
      copy, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4,
      [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
}

// Writes the icon as <dir>/<name>.png; false when it cannot.
bool write_icon(const TrayImage& image, const fs::path& dir, const std::string& name) {
  // The error code is not examined, because a folder that could not be created shows up as a
  // failed save below.
  std::error_code ec;
  fs::create_directories(dir, ec);
  GdkPixbuf* pixbuf = pixbuf_of(image.rgba, image.width, image.height);
  GError* error = nullptr;
  std::string path = (dir / (name + ".png")).string();
  bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  if (!saved) {
    log_line(std::string("tray: cannot write the icon: ") + error->message);
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  return saved;
}

GtkWidget* plain_item(const TrayMenuItem& item) {
  if (item.icon.empty()) return gtk_menu_item_new_with_label(item.text.c_str());
  // Image menu items are the only ones whose picture the exported menu carries.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* w = gtk_image_menu_item_new_with_label(item.text.c_str());
  // Menu icons carry no size of their own, so the bytes must form a square of kTrayItemIconSize
  // pixels a side.
  GdkPixbuf* pixbuf = pixbuf_of(item.icon, kTrayItemIconSize, kTrayItemIconSize);
  // The image widget takes its own reference to the pixbuf, so ours can be dropped afterwards.
  gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(w), gtk_image_new_from_pixbuf(pixbuf));
  // Without this, a desktop setting that hides pictures in menus would hide the icon.
  gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(w), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(pixbuf);
  return w;
}

}  // namespace

// The GTK side of the menu, on the UI thread.
struct TraySignals {
  static void activated(GtkMenuItem* item, gpointer data) {
    auto* tray = static_cast<AppIndicatorTray*>(data);
    // The string belongs to the widget. The call below turns it into a std::string, so the id
    // outlasts the widget if a handler changes the menu.
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
    std::optional<bool> checked;
    if (GTK_IS_CHECK_MENU_ITEM(item)) {
      // GTK flips the mark before it runs connected handlers, so this is the state after the
      // click.
      checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    }
    tray->clicked(id ? id : "", checked);
  }

  // Builds an entry with all its descendants. The indicator's menu or the parent submenu takes
  // ownership of the returned widget when it is added.
  static GtkWidget* build(AppIndicatorTray& tray, const TrayMenuItem& item) {
    GtkWidget* w = nullptr;
    switch (item.kind) {
      case TrayItemKind::Separator:
        w = gtk_separator_menu_item_new();
        break;
      case TrayItemKind::Check:
        w = gtk_check_menu_item_new_with_label(item.text.c_str());
        // The mark is set before the handler is connected below, so the initial state does not
        // arrive as a click.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.checked);
        break;
      case TrayItemKind::Submenu: {
        w = plain_item(item);
        GtkWidget* sub = gtk_menu_new();
        for (const TrayMenuItem& child : item.children) {
          // Children register in the same `items` map, so changes by id reach nested entries too.
          gtk_menu_shell_append(GTK_MENU_SHELL(sub), build(tray, child));
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
        break;
      }
      case TrayItemKind::Item:
        w = plain_item(item);
        break;
    }
    gtk_widget_set_sensitive(w, item.enabled);
    if (!item.id.empty()) {
      // If an id occurs twice, the widget built last is the one later changes find.
      tray.native_->items[item.id] = w;
      g_object_set_data_full(G_OBJECT(w), kIdKey, g_strdup(item.id.c_str()), g_free);
    }
    // Submenus get no handler, so opening one is not reported as a click.
    if (item.kind == TrayItemKind::Item || item.kind == TrayItemKind::Check) {
      g_signal_connect(w, "activate", G_CALLBACK(activated), &tray);
    }
    gtk_widget_show(w);
    return w;
  }

  // Runs `apply` on the entry's widget, when the menu is built and has it.
  static void on_item(AppIndicatorTray& tray, const std::string& id,
                      const std::function<void(GtkWidget*)>& apply) {
    auto it = tray.native_->items.find(id);
    if (it != tray.native_->items.end()) apply(it->second);
  }
};

AppIndicatorTray::AppIndicatorTray(GtkUiThread& ui, std::string indicator_id, fs::path icon_dir)
    : ui_(ui),
      indicator_id_(std::move(indicator_id)),
      icon_dir_(std::move(icon_dir)),
      native_(std::make_unique<Native>()) {
  host_watch_ = std::make_unique<SniHostWatch>(ui, [this](bool present) {
    log_line(std::string("tray: ") +
             (present ? "a panel shows the icon" : "no panel shows the icon"));
    set_host_present(present);
  });
  // The watch calls back only on changes, so its first answer has to be fetched here.
  set_host_present(host_watch_->present());
}

AppIndicatorTray::~AppIndicatorTray() {
  // The watch goes first: its callback uses this tray and must have stopped before the members are
  // torn down.
  host_watch_.reset();
  auto release = [this] {
    if (native_->indicator) g_object_unref(native_->indicator);
    if (native_->menu) gtk_widget_destroy(GTK_WIDGET(native_->menu));
  };
  ui_.run_and_wait(release);
}

void AppIndicatorTray::clicked(const std::string& id, std::optional<bool> checked) {
  // The handler is copied under the lock and called after its release, so it may call back into
  // code that takes mu_.
  TrayMenuHandler handler;
  {
    std::lock_guard lock(mu_);
    TrayMenuItem* item = find_tray_item(spec_.menu, id);
    // An entry the spec does not have is ignored, and the handler is not called.
    if (!item) return;
    if (checked && item->kind == TrayItemKind::Check) item->checked = *checked;
    handler = menu_handler_;
  }
  if (handler) handler(id);
}

Status AppIndicatorTray::show(TraySpec spec) {
  std::lock_guard order(order_mu_);
  // The base class consumes the spec, so the widget task needs a copy of its own.
  TraySpec copy = spec;
  if (Status shown = MemoryTray::show(std::move(spec)); !shown) return shown;
  ui_.post([this, spec = std::move(copy)] {
    std::string icon_name = indicator_id_ + "-tray";
    // The file is written before the indicator that looks it up by name and folder is created. A
    // failed write is logged, and the menu is still built.
    write_icon(spec.image, icon_dir_, icon_name);
    native_->menu = GTK_MENU(gtk_menu_new());
    g_object_ref_sink(native_->menu);
    for (const TrayMenuItem& item : spec.menu) {
      gtk_menu_shell_append(GTK_MENU_SHELL(native_->menu), TraySignals::build(*this, item));
    }
    native_->indicator = app_indicator_new_with_path(indicator_id_.c_str(), icon_name.c_str(),
                                                     APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                     icon_dir_.string().c_str());
    app_indicator_set_title(native_->indicator, spec.tooltip.c_str());
    app_indicator_set_menu(native_->indicator, native_->menu);
    // A new indicator is passive and thus hidden; it is activated last, with title and menu in
    // place.
    app_indicator_set_status(native_->indicator, APP_INDICATOR_STATUS_ACTIVE);
  });
  return {};
}

Status AppIndicatorTray::set_text(std::string_view id, std::string text) {
  std::lock_guard order(order_mu_);
  if (Status done = MemoryTray::set_text(id, text); !done) return done;
  // The id is copied into the task because the caller's view may be gone by the time it runs.
  ui_.post([this, id = std::string(id), text] {
    TraySignals::on_item(*this, id, [&text](GtkWidget* w) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(w), text.c_str());
    });
  });
  return {};
}

Status AppIndicatorTray::set_checked(std::string_view id, bool checked) {
  std::lock_guard order(order_mu_);
  if (Status done = MemoryTray::set_checked(id, checked); !done) return done;
  ui_.post([this, id = std::string(id), checked] {
    TraySignals::on_item(*this, id, [this, checked](GtkWidget* w) {
      // Setting the mark activates the item; that is no click of the user.
      g_signal_handlers_block_by_func(w, reinterpret_cast<gpointer>(TraySignals::activated), this);
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), checked);
      g_signal_handlers_unblock_by_func(w, reinterpret_cast<gpointer>(TraySignals::activated),
                                        this);
    });
  });
  return {};
}

Status AppIndicatorTray::insert(size_t position, TrayMenuItem item) {
  std::lock_guard order(order_mu_);
  TrayMenuItem copy = item;
  if (Status done = MemoryTray::insert(position, std::move(item)); !done) return done;
  ui_.post([this, position, item = std::move(copy)] {
    // Before the menu exists, only the base class records the entry.
    if (!native_->menu) return;
    // GTK takes an int, so a larger position is capped at G_MAXINT rather than turning negative,
    // which would mean appending.
    gtk_menu_shell_insert(GTK_MENU_SHELL(native_->menu), TraySignals::build(*this, item),
                          static_cast<int>(std::min<size_t>(position, G_MAXINT)));
  });
  return {};
}

Status AppIndicatorTray::set_tooltip(std::string tooltip) {
  std::lock_guard order(order_mu_);
  if (Status done = MemoryTray::set_tooltip(tooltip); !done) return done;
  ui_.post([this, tooltip] {
    // The tooltip text is carried as the indicator's title, just as in show().
    if (native_->indicator) app_indicator_set_title(native_->indicator, tooltip.c_str());
  });
  return {};
}

}  // namespace morvane::linux_os
