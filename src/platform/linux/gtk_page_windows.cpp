/*
 * Carries window requests over to GTK 3 windows that each hold one WebKit view. A request takes
 * order_mu_, changes the record in the base class, and if that succeeds posts a job to the UI
 * thread, so the caller has its answer before GTK has acted. The job looks the window up by label
 * in natives_, which is used on the UI thread alone and so needs no lock. In the other direction,
 * GTK signals reach NativeSignals, which reports closing, minimising, focus and dropped files to
 * the owner under the same label. build() makes a window and on_closed() or the destructor takes
 * it down, with the widget destroyed before its Native is freed.
 */
#include "platform/linux/gtk_page_windows.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/linux/colour_scheme.h"
#include "platform/linux/web_view_desktop.h"
#include "util/log.h"

namespace morvane::linux_os {

// One per window, held by natives_ and handed to the signal handlers as their user data. It must
// therefore stay at one address, and outlive its GTK window.
struct GtkPageWindows::Native {
  GtkPageWindows* owner = nullptr;
  // The key in natives_, and the name under which signals report to the owner.
  std::string label;
  std::string origin;  // the only place the page may navigate within
  // Neither pointer here holds a reference of its own: GTK keeps the toplevel alive and the window
  // keeps the view, until gtk_widget_destroy ends both.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Copied from the definition, since apply_size has to size a fixed window differently.
  bool resizable = true;
  bool dropping = false;  // files were dropped and their list is on its way
};

namespace {

// "http://host:port" of an address.
std::string origin_of(const std::string& address) {
  size_t scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  size_t path = address.find_first_of("/?#", scheme + 3);
  return address.substr(0, path);
}

bool within_origin(const char* uri, const std::string& origin) {
  std::string_view u = uri ? uri : "";
  return u.substr(0, origin.size()) == origin &&
         (u.size() == origin.size() ||
          std::string_view("/?#").find(u[origin.size()]) != std::string_view::npos);
}

// Gives nullopt when there is no display or the desktop names no primary monitor.
std::optional<MonitorInfo> read_primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  // GDK reports geometry in scaled units, while the record holds physical pixels: a monitor GDK
  // calls 1920 by 1080 at scale 2 is stored as 3840 by 2160. Positions are scaled in the same way.
  int s = gdk_monitor_get_scale_factor(monitor);
  MonitorInfo info;
  info.position = {area.x * s, area.y * s};
  info.size = {area.width * s, area.height * s};
  info.work_position = {work.x * s, work.y * s};
  info.work_size = {work.width * s, work.height * s};
  info.scale_factor = s;
  return info;
}

void apply_size(GtkPageWindows::Native& w, LogicalSize size) {
  int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  // A window that is not resizable keeps its default size and what its content asks for.
  if (!w.resizable) {
    // The size request on the view is what holds a fixed window open at this size; build() sets
    // the same request for the first size.
    gtk_widget_set_size_request(GTK_WIDGET(w.view), width, height);
    gtk_window_set_default_size(w.window, width, height);
  }
  gtk_window_resize(w.window, width, height);
}

void apply_size_limits(GtkWindow* window, const WindowDefinition& d) {
  GdkGeometry limits{};
  int hints = 0;
  // GDK takes a minimum or maximum as a width and height together, so a limit given for one side
  // needs a harmless value for the other: a minimum width of 400 alone becomes 400 by 0, and a
  // missing maximum becomes G_MAXSHORT.
  if (d.min_width || d.min_height) {
    limits.min_width = static_cast<int>(d.min_width.value_or(0));
    limits.min_height = static_cast<int>(d.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (d.max_width || d.max_height) {
    limits.max_width = static_cast<int>(d.max_width.value_or(G_MAXSHORT));
    limits.max_height = static_cast<int>(d.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  // GDK reads only the fields whose hint bits are set, so the zero maximum left in `limits` has no
  // effect when just a minimum was given.
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &limits, GdkWindowHints(hints));
}

// Must run before the window is first shown, because a GTK window takes its visual when it is
// realized. build() calls it ahead of both gtk_widget_show calls.
void make_transparent(GtkWindow* window, WebKitWebView* view) {
  // Without a compositor a clear window shows black and leaves its rectangle unpainted on the
  // windows below when it goes: it stays opaque instead, in the small windows' panel colour.
  if (!gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window)))) {
    // GdkRGBA channels run from 0 to 1; dividing by 255.0 rather than 255 keeps the fractions from
    // becoming zero.
    GdkRGBA panel{28 / 255.0, 30 / 255.0, 34 / 255.0, 1};
    webkit_web_view_set_background_color(view, &panel);
    return;
  }
  GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)));
  if (rgba) gtk_widget_set_visual(GTK_WIDGET(window), rgba);
  // Stops GTK from painting the theme's background, which would otherwise lie behind the clear
  // page.
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

// Returns the window still hidden, so that the window manager meets it with its hints, limits and
// position already set.
GtkWindow* new_window(const WindowDefinition& d) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, d.title.c_str());
  gtk_window_set_role(window, d.label.c_str());  // tells the program's windows apart
  gtk_window_set_decorated(window, d.decorations);
  gtk_window_set_resizable(window, d.resizable);
  gtk_window_set_keep_above(window, d.always_on_top);
  gtk_window_set_keep_below(window, d.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, d.skip_taskbar);
  gtk_window_set_accept_focus(window, d.focusable);
  // A window that refuses focus must not ask for it on showing either, so both flags have to be
  // set.
  gtk_window_set_focus_on_map(window, d.focus && d.focusable);
  gtk_window_set_deletable(window, d.closable);
  gtk_window_set_default_size(window, static_cast<int>(d.width), static_cast<int>(d.height));
  apply_size_limits(window, d);
  if (d.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // Needs both coordinates; one alone is ignored. They are taken in GTK's units, unlike the
  // physical pixels that set_position() divides by the scale.
  if (d.x && d.y) gtk_window_move(window, static_cast<int>(*d.x), static_cast<int>(*d.y));
  if (d.maximized) gtk_window_maximize(window);
  if (d.fullscreen) gtk_window_fullscreen(window);
  return window;
}

// The pages are plain documents: painted on the processor they show in milliseconds, while
// accelerated compositing first sets up GL and compiles its shaders, seconds on every start where
// the driver is a software one. A view made beside an existing one shares that view's web
// process, so the program's windows start one web process between them instead of one each.
WebKitWebView* new_view(const WindowDefinition& d, WebKitWebContext* context,
                        WebKitWebView* neighbour) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, d.devtools.value_or(false));
  if (d.user_agent) webkit_settings_set_user_agent(settings, d.user_agent->c_str());
  // A related view takes its web context from its neighbour, so a context is passed only for the
  // first view. Either way the pages end up in the same context.
  GObject* made =
      neighbour ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view",
                                                     neighbour, "settings", settings, nullptr))
                : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "settings", settings, nullptr));
  // The view holds its own reference to the settings by now; this drops the one from
  // webkit_settings_new.
  g_object_unref(settings);
  WebKitWebView* view = WEBKIT_WEB_VIEW(made);
  fit_view_to_desktop(view, d.resizable);
  return view;
}

// The pages come from the program's own server on the loopback address, a new port at every
// start: a proxy has no part in reaching it (and the system's proxy resolver costs the network
// process a start-up of its own before the first request), and nothing the pages fetch can be
// found again in a web cache at the next start, so no resource is kept beyond the page's life.
void serve_pages_directly(WebKitWebContext* context) {
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY,
      nullptr);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

// The web context the pages share, its storage and cache in the given folders.
WebKitWebContext* new_web_context(const WebStorageFolders& storage) {
  WebKitWebContext* context = nullptr;
  // Both folders are needed: if either is unset, WebKit's default locations are used for data and
  // cache alike.
  if (storage.data.empty() || storage.cache.empty()) {
    context = webkit_web_context_new();
  } else {
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", storage.data.c_str(),
                                        "base-cache-directory", storage.cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(manager);
    // The context keeps the manager alive from here on.
    g_object_unref(manager);
  }
  // Done for both kinds of context, and before build() makes the first view, so the settings are
  // in place for the very first request.
  serve_pages_directly(context);
  return context;
}

// Files dragged in from another program: the drag offers a list of addresses. A drag that
// starts within the page itself stays WebKit's.
bool file_drag(GtkWidget* view, GdkDragContext* context) {
  // GTK knows the source widget only for drags begun in this program; for another program's drag
  // it is null and the check passes on to the offered types.
  if (gtk_drag_get_source_widget(context) == view) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    // Atoms are interned, so equal names give the same pointer and comparing pointers is enough.
    if (GDK_POINTER_TO_ATOM(t->data) == gdk_atom_intern_static_string("text/uri-list")) {
      return true;
    }
  }
  return false;
}

// The local paths of a dropped list of addresses ("file://" addresses only).
std::vector<std::string> dropped_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  // Null when the selection holds no address list; the loop and g_strfreev both accept that, and
  // the result is empty.
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

// The GTK signals of a window, on the UI thread.
struct NativeSignals {
  // Files dragged from the desktop are taken here, before WebKit, whose page would see them
  // only as contents without paths; the page hears of them as window events with the paths.
  static gboolean drag_motion(GtkWidget* view, GdkDragContext* context, int, int, guint time,
                              gpointer) {
    // These handlers run ahead of WebKit's own. FALSE lets the drag go on to WebKit; TRUE ends the
    // emission here.
    if (!file_drag(view, context)) return FALSE;
    // Tells the source that a copy would be accepted; without an accepted action the desktop would
    // not deliver the drop.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
  }

  static void drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
    auto* w = static_cast<GtkPageWindows::Native*>(data);
    if (!file_drag(view, context)) return;
    // This signal has no return value to stop it with, so the emission is stopped by name to keep
    // WebKit from seeing the leave.
    g_signal_stop_emission_by_name(view, "drag-leave");
    // GTK also leaves just before a drop; the page then hears leave, enter and drop.
    w->owner->drag_leave(w->label);
  }

  static gboolean drag_drop(GtkWidget* view, GdkDragContext* context, int, int, guint time,
                            gpointer data) {
    auto* w = static_cast<GtkPageWindows::Native*>(data);
    if (!file_drag(view, context)) return FALSE;
    // The list arrives later through drag-data-received, the same signal that answers WebKit's own
    // requests; this flag lets drag_received tell the two apart. It is set before the request so
    // that it holds whenever the answer comes.
    w->dropping = true;
    gtk_drag_get_data(view, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static void drag_received(GtkWidget* view, GdkDragContext* context, int, int,
                            GtkSelectionData* data, guint, guint time, gpointer user) {
    auto* w = static_cast<GtkPageWindows::Native*>(user);
    if (!w->dropping) return;  // WebKit's own request
    g_signal_stop_emission_by_name(view, "drag-data-received");
    w->dropping = false;
    std::vector<std::string> paths = dropped_paths(data);
    // The source waits for this, so it is sent even when no usable path was found, then as a
    // failure. The FALSE tells the source not to delete its files.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (!paths.empty()) w->owner->drop_files(w->label, paths);
  }

  // Left to its default, GTK would destroy the window itself and natives_ would keep a pointer to
  // a dead widget.
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkPageWindows::Native*>(data);
    w->owner->request_close(w->label);
    return TRUE;  // a close that goes ahead destroys the window through close()
  }

  static gboolean state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* w = static_cast<GtkPageWindows::Native*>(data);
    // The event also reports maximising, tiling and the like; without this test each of those
    // would rewrite the minimised flag. Minimising asked for by the program comes through here as
    // well.
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
      bool minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
      (void)w->owner->update_record("window-state", w->label,
                                    [minimized](auto& r) { r.minimized = minimized; });
    }
    return FALSE;
  }

  // Connected to both focus-in and focus-out; event->in tells which one it is.
  static gboolean focus_event(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* w = static_cast<GtkPageWindows::Native*>(data);
    bool in = event->in;
    (void)w->owner->update_record("window-focus", w->label, [in](auto& r) { r.focused = in; });
    return FALSE;
  }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data) {
    auto* w = static_cast<GtkPageWindows::Native*>(data);
    // A response decision is not a navigation decision, so it has to leave before the cast below.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request for a new window is refused even for the program's own origin; other navigation is
    // judged by its address. Returning FALSE leaves the decision to WebKit's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !within_origin(uri, w->origin)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static gboolean load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                              gpointer data) {
    auto* w = static_cast<GtkPageWindows::Native*>(data);
    std::string page = uri ? uri : "";
    page = page.substr(0, page.find('#'));  // the address without the window's key
    log_line("window " + w->label + ": cannot load " + page + ": " + error->message);
    return FALSE;
  }

  // Only logs; the window and its record stay. As the views share a web process, one ending can
  // concern several windows.
  static void page_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    log_line("window " + static_cast<GtkPageWindows::Native*>(data)->label +
             ": the page's web process ended");
  }

  // Passes the address of `w` to GTK, so `w` must be the heap object that natives_ will own, never
  // a temporary copy. build() connects before loading, so that an early load failure is not
  // missed.
  static void connect(GtkPageWindows::Native& w) {
    g_signal_connect(w.view, "load-failed", G_CALLBACK(load_failed), &w);
    g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(page_ended), &w);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(delete_event), &w);
    g_signal_connect(w.window, "window-state-event", G_CALLBACK(state_event), &w);
    g_signal_connect(w.window, "focus-in-event", G_CALLBACK(focus_event), &w);
    g_signal_connect(w.window, "focus-out-event", G_CALLBACK(focus_event), &w);
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(decide_policy), &w);
    g_signal_connect(w.view, "drag-motion", G_CALLBACK(drag_motion), &w);
    g_signal_connect(w.view, "drag-leave", G_CALLBACK(drag_leave), &w);
    g_signal_connect(w.view, "drag-drop", G_CALLBACK(drag_drop), &w);
    g_signal_connect(w.view, "drag-data-received", G_CALLBACK(drag_received), &w);
  }
};

GtkPageWindows::GtkPageWindows(PageChannel& channel, GtkUiThread& ui, WebStorageFolders storage)
    : HeadlessPageWindows(channel), ui_(ui), storage_(std::move(storage)) {
  // Both members belong to the UI thread, so they are filled there and the constructor returns
  // without waiting.
  ui_.post([this] {
    refresh_monitor();
    colour_scheme_ = std::make_unique<ColourSchemeFollower>();
  });
}

GtkPageWindows::~GtkPageWindows() {
  auto destroy_all = [this] {
    // Every window is destroyed while all the Native objects still exist, since destroying a
    // window can raise signals that use them. The context goes only after the views that use it.
    for (auto& [label, w] : natives_) gtk_widget_destroy(GTK_WIDGET(w->window));
    natives_.clear();
    if (web_context_) g_object_unref(web_context_);
    colour_scheme_.reset();
  };
  // Waits because the job uses members of this object, which are gone once the destructor returns.
  ui_.run_and_wait(destroy_all);
}

void GtkPageWindows::refresh_monitor() {
  set_primary_monitor(read_primary_monitor());
}

// The label is copied, as the caller's view may end before the job runs. If the window has closed
// by then, the request is dropped silently; the caller already had its answer from the record.
void GtkPageWindows::on_native(std::string_view label, std::function<void(Native&)> apply) {
  ui_.post([this, label = std::string(label), apply = std::move(apply)] {
    refresh_monitor();
    auto it = natives_.find(label);
    if (it != natives_.end()) apply(*it->second);
  });
}

void GtkPageWindows::build(const WindowDefinition& d, const std::string& address) {
  auto w = std::make_unique<Native>();
  w->owner = this;
  w->label = d.label;
  w->origin = origin_of(address);
  w->resizable = d.resizable;
  w->window = new_window(d);
  // Made with the first window and kept until the destructor, even when all windows have closed in
  // between.
  if (!web_context_) web_context_ = new_web_context(storage_);
  // Any existing view will do as neighbour, so the first by label is taken. The new window is not
  // in natives_ yet and cannot be picked as its own neighbour.
  w->view = new_view(d, web_context_, natives_.empty() ? nullptr : natives_.begin()->second->view);
  if (d.transparent) make_transparent(w->window, w->view);
  // A fixed window shrinks to what its content asks for, so the view has to ask for the defined
  // size.
  if (!d.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(w->view), static_cast<int>(d.width),
                                static_cast<int>(d.height));
  }
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  NativeSignals::connect(*w);
  // Loads whether or not the window is visible, so a window created hidden has its page under way
  // before show().
  webkit_web_view_load_uri(w->view, address.c_str());
  gtk_widget_show(GTK_WIDGET(w->view));
  if (d.visible) gtk_widget_show(GTK_WIDGET(w->window));
  // Moving the unique_ptr leaves the Native where it is, so the pointers given to the signals stay
  // valid.
  natives_[d.label] = std::move(w);
}

// Success means that the record was made; the GTK window follows later, and a page that fails to
// load shows up only in the log.
Status GtkPageWindows::create(const WindowDefinition& definition) {
  std::lock_guard order(order_mu_);
  if (Status made = HeadlessPageWindows::create(definition); !made) return made;
  // The definition is copied into the job, and the page's address is read here, after the record
  // exists and still under the lock.
  ui_.post([this, definition, address = page_address(definition.label)] {
    refresh_monitor();
    build(definition, address);
  });
  return {};
}

// Like the requests below, a failure in the record returns before anything is posted, so GTK never
// acts on a refused request. Holding the lock across both steps keeps two threads' show and hide
// in the same order on screen as in the record.
Status GtkPageWindows::show(std::string_view label) {
  std::lock_guard order(order_mu_);
  if (Status done = HeadlessPageWindows::show(label); !done) return done;
  on_native(label, [](Native& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
  return {};
}

Status GtkPageWindows::hide(std::string_view label) {
  std::lock_guard order(order_mu_);
  if (Status done = HeadlessPageWindows::hide(label); !done) return done;
  on_native(label, [](Native& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
  return {};
}

Status GtkPageWindows::unminimize(std::string_view label) {
  std::lock_guard order(order_mu_);
  if (Status done = HeadlessPageWindows::unminimize(label); !done) return done;
  on_native(label, [](Native& w) { gtk_window_deiconify(w.window); });
  return {};
}

// Iconifying is a request to the window manager; state_event() later writes what really happened
// into the record.
Status GtkPageWindows::minimize(std::string_view label) {
  std::lock_guard order(order_mu_);
  if (Status done = HeadlessPageWindows::minimize(label); !done) return done;
  on_native(label, [](Native& w) { gtk_window_iconify(w.window); });
  return {};
}

Status GtkPageWindows::set_focus(std::string_view label) {
  std::lock_guard order(order_mu_);
  if (Status done = HeadlessPageWindows::set_focus(label); !done) return done;
  on_native(label, [](Native& w) {
    // gtk_window_present would also show a hidden window, so focusing is limited to visible ones
    // that accept focus.
    if (gtk_window_get_accept_focus(w.window) && gtk_widget_get_visible(GTK_WIDGET(w.window))) {
      gtk_window_present(w.window);
    }
  });
  return {};
}

Status GtkPageWindows::close(std::string_view label) {
  std::lock_guard order(order_mu_);
  return HeadlessPageWindows::close(label);  // on_closed destroys the GTK window
}

Status GtkPageWindows::set_size(std::string_view label, LogicalSize size) {
  std::lock_guard order(order_mu_);
  if (Status done = HeadlessPageWindows::set_size(label, size); !done) return done;
  on_native(label, [size](Native& w) { apply_size(w, size); });
  return {};
}

Status GtkPageWindows::set_position(std::string_view label, PhysicalPosition position) {
  std::lock_guard order(order_mu_);
  if (Status done = HeadlessPageWindows::set_position(label, position); !done) return done;
  on_native(label, [position](Native& w) {
    // The position comes in physical pixels and GTK moves in scaled units: x = 301 at scale 2
    // becomes 150, the division dropping the remainder. The lower bound of 1 rules out dividing by
    // zero.
    int s = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w.window)));
    gtk_window_move(w.window, position.x / s, position.y / s);
  });
  return {};
}

Status GtkPageWindows::set_focusable(std::string_view label, bool focusable) {
  std::lock_guard order(order_mu_);
  if (Status done = HeadlessPageWindows::set_focusable(label, focusable); !done) return done;
  on_native(label, [focusable](Native& w) {
    gtk_window_set_accept_focus(w.window, focusable);
    // Refusing focus also stops the window from asking for it when shown. Allowing focus again
    // changes accept_focus alone and leaves this flag as it was.
    if (!focusable) gtk_window_set_focus_on_map(w.window, FALSE);
  });
  return {};
}

Status GtkPageWindows::set_ignore_cursor_events(std::string_view label, bool ignore) {
  std::lock_guard order(order_mu_);
  if (Status done = HeadlessPageWindows::set_ignore_cursor_events(label, ignore); !done) {
    return done;
  }
  on_native(label, [ignore](Native& w) {
    // An empty region leaves no spot that takes the mouse, while a null one removes the shape so
    // that the whole window takes it again. GTK keeps its own copy, so the region is freed right
    // after.
    cairo_region_t* nothing = ignore ? cairo_region_create() : nullptr;
    gtk_widget_input_shape_combine_region(GTK_WIDGET(w.window), nothing);
    if (nothing) cairo_region_destroy(nothing);
  });
  return {};
}

// Takes no lock: when close() leads here it already holds order_mu_, and a std::mutex cannot be
// locked twice by the same thread.
void GtkPageWindows::on_closed(std::string_view label) {
  HeadlessPageWindows::on_closed(label);
  ui_.post([this, label = std::string(label)] {
    auto it = natives_.find(label);
    if (it == natives_.end()) return;
    // Takes the view down with the window. The Native is erased only afterwards, as signals raised
    // meanwhile still point to it.
    gtk_widget_destroy(GTK_WIDGET(it->second->window));
    natives_.erase(it);
  });
}

}  // namespace morvane::linux_os
