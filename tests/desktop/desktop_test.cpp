// The Linux desktop in a private X session: page windows in WebKitGTK showing pages served by the
// bridge, and the tray icon's menu as a StatusNotifier panel sees it on the session bus.
#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "desktop/portal_model.h"
#include "desktop/session.h"
#include "platform/linux/gtk_page_windows.h"
#include "platform/linux/portal_shortcuts.h"
#include "platform/linux/tray.h"
#include "platform/linux/web_view_desktop.h"
#include "web/app_context.h"
#include "web/bridge_server.h"
#include "web/window_placement.h"
// Last: Xlib's macros would clash with the headers above.

#include "support/xtest.h"

namespace morvane::desktop_test {
namespace {

::testing::Environment* const kSession = ::testing::AddGlobalTestEnvironment(new Session);

using json = nlohmann::ordered_json;
using linux_os::GtkPageWindows;

// Every page asks the host for its state and hands back what it received, with whether it
// sees the desktop's colour scheme as dark (again whenever that changes) and its user agent.
constexpr std::string_view kPage =
    "<!doctype html><html><head><title>page</title></head><body>"
    "<script src=\"page.js\"></script></body></html>";
// Files dropped on it are queued as media, as the media page does.
constexpr std::string_view kScript =
    "const dark = matchMedia('(prefers-color-scheme: dark)');"
    "const report = () => HostBridge.core.invoke('get_state')"
    "  .then(s => HostBridge.core.invoke('got', {state: s, dark: dark.matches,"
    "                                          agent: navigator.userAgent}));"
    "report(); dark.addEventListener('change', report);"
    "HostBridge.event.listen('window:drag-drop', e => "
    "HostBridge.core.invoke('media_add_files', {paths: e.payload.paths}));";

std::vector<uint8_t> brotli(std::string_view text) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  size_t size = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// The bridge serving the test page under each window's page name; its host answers get_state
// and keeps, per window label, the state that window's page received.
class Pages {
 public:
  Pages()
      : page_(brotli(kPage)),
        script_(brotli(kScript)),
        context_(create_app_context(AssetTable({{"/page.js", script_, {}},
                                                {"/index.html", page_, {}},
                                                {"/indicator.html", page_, {}},
                                                {"/badge.html", page_, {}}}))),
        bridge_(context_) {
    bridge_.set_invoke_handler([this](Invocation& call) {
      if (call.command == "get_state") {
        call.reply.resolve(json{{"phase", 0}, {"window", call.window}});
      } else if (call.command == "media_add_files") {
        std::lock_guard lock(mu_);
        queued_[call.window] = call.args.value("paths", json());
        call.reply.resolve(nullptr);
      } else if (call.command == "got") {
        std::lock_guard lock(mu_);
        got_[call.window] = call.args.value("state", json());
        dark_[call.window] = call.args.value("dark", false);
        agent_[call.window] = call.args.value("agent", "");
        call.reply.resolve(nullptr);
      } else {
        return false;
      }
      return true;
    });
    EXPECT_TRUE(bridge_.start());
  }
  BridgeServer& bridge() { return bridge_; }
  std::optional<json> received(const std::string& label) {
    std::lock_guard lock(mu_);
    auto it = got_.find(label);
    return it == got_.end() ? std::nullopt : std::optional(it->second);
  }
  // Whether the window's page last saw a dark colour scheme; none before it reported.
  std::optional<bool> dark(const std::string& label) {
    std::lock_guard lock(mu_);
    auto it = dark_.find(label);
    return it == dark_.end() ? std::nullopt : std::optional(it->second);
  }
  // The user agent a window's page reported; empty before it reported.
  std::string agent(const std::string& label) {
    std::lock_guard lock(mu_);
    auto it = agent_.find(label);
    return it == agent_.end() ? std::string() : it->second;
  }
  // The paths a window's page asked to queue as media.
  std::optional<json> queued(const std::string& label) {
    std::lock_guard lock(mu_);
    auto it = queued_.find(label);
    return it == queued_.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  std::vector<uint8_t> page_, script_;
  AppContext context_;
  BridgeServer bridge_;
  std::mutex mu_;
  std::map<std::string, json> got_;
  std::map<std::string, bool> dark_;
  std::map<std::string, std::string> agent_;
  std::map<std::string, json> queued_;
};

// The windows with the program's close rule: a close request of "main" only hides it.
struct Windows {
  Pages pages;
  GtkPageWindows windows{pages.bridge(), Session::get().ui()};
  std::mutex mu;
  std::vector<std::string> close_requests;

  Windows() {
    windows.set_window_event_handler([this](WindowEvent& event) {
      {
        std::lock_guard lock(mu);
        close_requests.push_back(event.label);
      }
      if (event.label == "main") {
        event.prevent_close = true;
        (void)windows.hide("main");
      }
    });
  }
  std::vector<std::string> closes() {
    std::lock_guard lock(mu);
    return close_requests;
  }
  // Waits until the UI thread has carried out every request made so far.
  void settle() {
    Session::get().ui().run_and_wait([] {});
  }
};

bool viewable(const std::string& role) {
  auto w = Session::get().window(role);
  return w && w->viewable;
}

std::string describe(const std::optional<XWindowFacts>& w) {
  if (!w) return "no such window";
  return (w->viewable ? "mapped " : "unmapped ") + std::to_string(w->width) + "x" +
         std::to_string(w->height) + "+" + std::to_string(w->x) + "+" + std::to_string(w->y);
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(DesktopTest, MainWindowShowsItsPageAndCloseOnlyHidesIt) {
  Windows w;
  ASSERT_TRUE(w.windows.create(main_window_definition()));
  w.settle();
  EXPECT_FALSE(viewable("main")) << "hidden at start";

  ASSERT_TRUE(w.windows.show("main"));
  ASSERT_TRUE(eventually([] { return viewable("main"); }));
  XWindowFacts main = *session.window("main");
  EXPECT_EQ(main.width, 1000);
  EXPECT_EQ(main.height, 680);
  EXPECT_TRUE(main.takes_input);
  EXPECT_EQ(main.min_width, 820);
  EXPECT_EQ(main.min_height, 560);
  ASSERT_EQ(main.frame_extents.size(), 4u);
  EXPECT_GT(main.frame_extents[2], 0) << "framed: a title bar";
  // Centred on the 1280 x 800 screen (vertically the window manager may add its title bar).
  EXPECT_NEAR(main.x + main.width / 2, 640, 2);
  EXPECT_NEAR(main.y + main.height / 2, 400, main.frame_extents[2] + 2);

  // The page, loaded with its window's key, reached the host and got its answer.
  ASSERT_TRUE(eventually([&] { return w.pages.received("main").has_value(); }));
  EXPECT_EQ(*w.pages.received("main"), (json{{"phase", 0}, {"window", "main"}}));

  ASSERT_TRUE(session.request_close("main"));
  ASSERT_TRUE(eventually([] { return !viewable("main"); }));
  EXPECT_TRUE(w.windows.exists("main"));
  EXPECT_EQ(w.closes(), std::vector<std::string>{"main"});
  ASSERT_TRUE(w.windows.show("main"));
  EXPECT_TRUE(eventually([] { return viewable("main"); }));
}

TEST_F(DesktopTest, IndicatorIsAClickThroughOverlayThatNeverTakesTheFocus) {
  Windows w;
  ASSERT_TRUE(w.windows.create(indicator_window_definition()));
  ASSERT_TRUE(w.windows.set_focusable("indicator", false));
  ASSERT_TRUE(w.windows.set_ignore_cursor_events("indicator", true));
  w.settle();
  std::optional<MonitorInfo> monitor = w.windows.primary_monitor();
  ASSERT_TRUE(monitor);
  EXPECT_EQ(monitor->size, (PhysicalSize{1280, 800}));
  EXPECT_EQ(monitor->scale_factor, 1.0);

  // The mini panel's place: centred, its bottom edge 110 px above the monitor's bottom edge.
  ASSERT_TRUE(w.windows.set_size("indicator", {150, 56}));
  ASSERT_TRUE(w.windows.set_position("indicator", {(1280 - 150) / 2, 800 - 110 - 56}));
  ASSERT_TRUE(w.windows.show("indicator"));
  ASSERT_TRUE(eventually([&] {
    auto i = session.window("indicator");
    return i && i->viewable && i->x == 565 && i->y == 634 && i->width == 150;
  })) << describe(session.window("indicator"));
  XWindowFacts indicator = *session.window("indicator");
  EXPECT_EQ(indicator.height, 56);
  // The session runs no compositor, where a clear window would show black: it stays opaque.
  bool composited = true;
  session.ui().run_and_wait(
      [&] { composited = gdk_screen_is_composited(gdk_screen_get_default()); });
  EXPECT_FALSE(composited);
  EXPECT_EQ(indicator.depth, 24) << "an opaque window without a compositor";
  EXPECT_FALSE(indicator.takes_input);
  EXPECT_EQ(indicator.input_rectangles, 0) << "clicks pass through";
  EXPECT_TRUE(has(indicator.net_wm_state, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(has(indicator.net_wm_state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(indicator.frame_extents.empty() ||
              indicator.frame_extents == std::vector<long>({0, 0, 0, 0}));
  ASSERT_TRUE(eventually([&] { return w.pages.received("indicator").has_value(); }));

  ASSERT_TRUE(w.windows.hide("indicator"));
  EXPECT_TRUE(eventually([] { return !viewable("indicator"); }));
}

// The web processes this test process has started, by process id.
std::set<int> web_processes() {
  std::set<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) state ppid ...": the name may hold spaces, so it is read up to the last ')'.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && line.substr(open + 1, close - open - 1) == "WebKitWebProces") {
      found.insert(std::stoi(name));
    }
  }
  return found;
}

TEST_F(DesktopTest, WindowsShareOneWebProcessAndKeepTheirOwnSettings) {
  const std::set<int> before = web_processes();
  Windows w;
  WindowDefinition badge = badge_window_definition();
  badge.user_agent = "MorvaneBadge/1";
  ASSERT_TRUE(w.windows.create(main_window_definition()));
  ASSERT_TRUE(w.windows.create(indicator_window_definition()));
  ASSERT_TRUE(w.windows.create(badge));
  for (const char* label : {"main", "indicator", "badge"}) {
    ASSERT_TRUE(eventually([&] { return w.pages.received(label).has_value(); })) << label;
  }
  std::set<int> started;
  for (int pid : web_processes()) {
    if (!before.count(pid)) started.insert(pid);
  }
  EXPECT_EQ(started.size(), 1u) << "one web process for the three windows";
  // A window's own settings stay its own although it shares its neighbour's process.
  EXPECT_EQ(w.pages.agent("badge"), "MorvaneBadge/1");
  EXPECT_NE(w.pages.agent("main"), "MorvaneBadge/1");
  EXPECT_EQ(w.pages.agent("main"), w.pages.agent("indicator"));
}

TEST_F(DesktopTest, CornerWindowOpensInItsCornerAndClosesOnRequest) {
  Windows w;
  w.settle();
  ASSERT_TRUE(w.windows.create(badge_window_definition()));
  ASSERT_TRUE(
      w.windows.set_position("badge", corner_window_position(*w.windows.primary_monitor(), 300)));
  ASSERT_TRUE(eventually([&] {
    auto b = session.window("badge");
    return b && b->viewable && b->x == 1280 - 320 && b->y == 20;
  }));
  EXPECT_EQ(session.window("badge")->width, 300);

  ASSERT_TRUE(session.request_close("badge"));
  ASSERT_TRUE(eventually([&] { return !session.window("badge") && !w.windows.exists("badge"); }));
  EXPECT_EQ(w.closes(), std::vector<std::string>{"badge"});
}

// --- the tray ---

struct MenuEntry {
  int id = 0;
  std::string label;
  int toggle_state = -1;  // -1 for no check item
  bool icon = false;
  int depth = 0;
};

// The menu's layout as com.canonical.dbusmenu gives it, flattened depth first.
std::vector<MenuEntry> menu_layout(GDBusConnection* bus, const std::string& name,
                                   const std::string& path) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name.c_str(), path.c_str(), "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  std::vector<MenuEntry> out;
  if (!reply) return out;
  GVariant* root = g_variant_get_child_value(reply, 1);
  std::function<void(GVariant*, int)> walk = [&](GVariant* node, int depth) {
    MenuEntry e;
    e.depth = depth;
    GVariant* props = g_variant_get_child_value(node, 1);
    g_variant_get_child(node, 0, "i", &e.id);
    const char* label = nullptr;
    if (g_variant_lookup(props, "label", "&s", &label)) e.label = label;
    gint32 state = -1;
    if (g_variant_lookup(props, "toggle-state", "i", &state)) e.toggle_state = state;
    if (GVariant* icon = g_variant_lookup_value(props, "icon-data", nullptr)) {
      e.icon = true;
      g_variant_unref(icon);
    }
    if (depth > 0) out.push_back(e);
    GVariant* children = g_variant_get_child_value(node, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      walk(child, depth + 1);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(props);
  };
  walk(root, 0);
  g_variant_unref(root);
  g_variant_unref(reply);
  return out;
}

std::optional<MenuEntry> entry(const std::vector<MenuEntry>& layout, const std::string& label) {
  for (const MenuEntry& e : layout) {
    if (e.label == label) return e;
  }
  return std::nullopt;
}

void click(GDBusConnection* bus, const std::string& name, const std::string& path, int id) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name.c_str(), path.c_str(), "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

TrayMenuItem item(TrayItemKind kind, std::string id, std::string text, bool checked = false) {
  TrayMenuItem i;
  i.kind = kind;
  i.id = std::move(id);
  i.text = std::move(text);
  i.checked = checked;
  return i;
}

// --- the portal's global shortcuts ---

// The portal binds every registered shortcut with its text as the preferred trigger, and its
// Activated/Deactivated pair reaches the handler as press and release of that shortcut, so a
// hold and a tap keep their meaning.
TEST_F(DesktopTest, PortalShortcutsAreBoundAndTheirSignalsArePressAndRelease) {
  PortalModel portal;
  ASSERT_TRUE(portal.start(session.bus_address()).ok());
  auto shortcuts = linux_os::PortalGlobalShortcuts::open(session.ui());
  ASSERT_TRUE(shortcuts) << shortcuts.error();
  std::mutex mu;
  std::vector<std::string> heard;
  (*shortcuts)->set_handler([&](const Shortcut& s, ShortcutState state) {
    std::lock_guard lock(mu);
    heard.push_back(s.id() + (state == ShortcutState::Pressed ? " down" : " up"));
  });
  auto events = [&] {
    std::lock_guard lock(mu);
    return heard;
  };
  ASSERT_TRUE((*shortcuts)->register_shortcut("ctrl+alt+t").ok());
  ASSERT_TRUE((*shortcuts)->register_shortcut("Super+Space").ok());
  const std::map<std::string, std::string> expected = {{"Ctrl+Alt+T", "CTRL+ALT+t"},
                                                       {"Super+Space", "LOGO+space"}};
  ASSERT_TRUE(eventually([&] { return portal.bound() == expected; }))
      << "bound: " << portal.bound().size();

  portal.press("Ctrl+Alt+T", true);
  portal.press("Ctrl+Alt+T", false);
  portal.press("Unknown+Q", true);  // not registered: nothing
  portal.press("Super+Space", true);
  const std::vector<std::string> want = {"Ctrl+Alt+T down", "Ctrl+Alt+T up", "Super+Space down"};
  EXPECT_TRUE(eventually([&] { return events().size() >= want.size(); }));
  EXPECT_EQ(events(), want);

  ASSERT_TRUE((*shortcuts)->unregister_shortcut("Super+Space").ok());
  EXPECT_TRUE(eventually([&] { return portal.bound().size() == 1; })) << "rebound without it";
}

// Without a portal on the bus there are no portal shortcuts (the program keeps its key grabs).
TEST_F(DesktopTest, PortalShortcutsNeedThePortal) {
  auto shortcuts = linux_os::PortalGlobalShortcuts::open(session.ui());
  EXPECT_FALSE(shortcuts);
}

// The tray follows the panel: present while the watcher reports a host, and each change is
// reported once.
TEST_F(DesktopTest, TrayKnowsWhetherAPanelShowsItsIcon) {
  linux_os::AppIndicatorTray tray(session.ui(), "morvane-host-test", session.dir() / "icons");
  EXPECT_TRUE(tray.host_present());
  std::mutex mu;
  std::vector<bool> changes;
  tray.set_host_handler([&](bool present) {
    std::lock_guard lock(mu);
    changes.push_back(present);
  });
  auto heard = [&] {
    std::lock_guard lock(mu);
    return changes;
  };
  session.watcher().set_host(false);
  EXPECT_TRUE(eventually([&] { return !tray.host_present(); })) << "the panel's departure";
  session.watcher().set_host(true);
  EXPECT_TRUE(eventually([&] { return tray.host_present(); })) << "the panel's return";
  EXPECT_EQ(heard(), (std::vector<bool>{false, true}));
}

TEST_F(DesktopTest, TrayMenuIsPublishedOnTheSessionBusAndFollowsTheProgram) {
  linux_os::AppIndicatorTray tray(session.ui(), "morvane-test", session.dir() / "icons");
  std::mutex mu;
  std::vector<std::string> clicks;
  tray.set_menu_handler([&](const std::string& id) {
    std::lock_guard lock(mu);
    clicks.push_back(id);
  });
  auto clicked = [&] {
    std::lock_guard lock(mu);
    return clicks;
  };

  TraySpec spec;
  spec.id = "tray";
  spec.image = {22, 22, std::vector<uint8_t>(22 * 22 * 4, 200)};
  spec.tooltip = "Morvane";
  TrayMenuItem open = item(TrayItemKind::Item, "open", "Открыть");
  open.icon.assign(kTrayItemIconSize * kTrayItemIconSize * 4, 128);
  TrayMenuItem mode = item(TrayItemKind::Submenu, "mode", "Режим");
  mode.children = {item(TrayItemKind::Check, "mode:a", "Вставка", true),
                   item(TrayItemKind::Check, "mode:b", "Набор")};
  spec.menu = {open, item(TrayItemKind::Check, "private", "Приватный режим"), mode,
               item(TrayItemKind::Separator, "", ""), item(TrayItemKind::Item, "quit", "Выход")};
  ASSERT_TRUE(tray.show(spec));

  ASSERT_TRUE(eventually([&] { return !session.watcher().items().empty(); }))
      << "the item never registered with the watcher";
  std::string registered = session.watcher().items()[0];
  std::string name = registered.substr(0, registered.find('/'));
  std::string path = registered.substr(registered.find('/'));
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GVariant* menu_reply = g_dbus_connection_call_sync(
      bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), nullptr, G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  ASSERT_NE(menu_reply, nullptr);
  GVariant* menu_path = nullptr;
  g_variant_get(menu_reply, "(v)", &menu_path);
  std::string menu = g_variant_get_string(menu_path, nullptr);
  g_variant_unref(menu_path);
  g_variant_unref(menu_reply);

  auto layout = [&] { return menu_layout(bus, name, menu); };
  std::vector<MenuEntry> first = layout();
  std::vector<std::string> labels;
  for (const MenuEntry& e : first) labels.push_back(std::to_string(e.depth) + e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1Открыть", "1Приватный режим", "1Режим", "2Вставка",
                                              "2Набор", "1", "1Выход"}));
  EXPECT_TRUE(entry(first, "Открыть")->icon);
  EXPECT_EQ(entry(first, "Приватный режим")->toggle_state, 0);
  EXPECT_EQ(entry(first, "Вставка")->toggle_state, 1);

  // A click of the panel reaches the handler; a check item's mark flips first.
  click(bus, name, menu, entry(first, "Приватный режим")->id);
  click(bus, name, menu, entry(first, "Выход")->id);
  ASSERT_TRUE(eventually([&] { return clicked().size() == 2; }));
  EXPECT_EQ(clicked(), (std::vector<std::string>{"private", "quit"}));
  EXPECT_TRUE(eventually([&] { return entry(layout(), "Приватный режим")->toggle_state == 1; }));

  // The program's changes: retranslated text, moved marks, an item inserted at the top.
  ASSERT_TRUE(tray.set_text("quit", "Quit"));
  ASSERT_TRUE(tray.set_checked("mode:a", false));
  ASSERT_TRUE(tray.set_checked("mode:b", true));
  ASSERT_TRUE(tray.insert(0, item(TrayItemKind::Item, "restart", "Перезапустить")));
  ASSERT_TRUE(eventually([&] {
    auto now = layout();
    return !now.empty() && now[0].label == "Перезапустить" && entry(now, "Quit") &&
           entry(now, "Вставка")->toggle_state == 0 && entry(now, "Набор")->toggle_state == 1;
  }));
  EXPECT_EQ(clicked().size(), 2u) << "marks set by the program are no clicks";
  g_object_unref(bus);
}

// ---------------------------------------------------------------------------------------------
// The page windows on the desktop: the browser's menu, the colour scheme

// The web view of the program's window with this role (on the UI thread).
WebKitWebView* view_of(const std::string& role) {
  WebKitWebView* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    GtkWindow* window = GTK_WINDOW(l->data);
    const char* r = gtk_window_get_role(window);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (r && role == r && child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(windows);
  return found;
}

// The menus on screen (on the UI thread); closes them when `close`.
int shown_menus(bool close) {
  int shown = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    ++shown;
    if (close) gtk_menu_popdown(GTK_MENU(child));
  }
  g_list_free(windows);
  return shown;
}

TEST_F(DesktopTest, ContextMenusKeepOnlyWhatEditsText) {
  using Actions = std::vector<WebKitContextMenuAction>;
  constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
  struct Case {
    Actions offered;
    Actions kept;  // kSeparator stands for a separator
  };
  const std::vector<Case> cases = {
      {{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {}},
      {{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {{WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_COPY},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
  };
  for (const Case& c : cases) {
    Actions kept;
    bool empty = false;
    session.ui().run_and_wait([&] {
      WebKitContextMenu* menu = webkit_context_menu_new();
      for (WebKitContextMenuAction a : c.offered) {
        webkit_context_menu_append(menu, a == kSeparator
                                             ? webkit_context_menu_item_new_separator()
                                             : webkit_context_menu_item_new_from_stock_action(a));
      }
      empty = linux_os::keep_editing_entries(menu);
      for (guint i = 0; i < webkit_context_menu_get_n_items(menu); ++i) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        kept.push_back(webkit_context_menu_item_is_separator(item)
                           ? kSeparator
                           : webkit_context_menu_item_get_stock_action(item));
      }
      g_object_unref(menu);
    });
    EXPECT_EQ(kept, c.kept) << "offered " << c.offered.size();
    EXPECT_EQ(empty, c.kept.empty());
  }
}

gboolean count_emission(GSignalInvocationHint*, guint, const GValue*, gpointer count) {
  ++*static_cast<std::atomic<int>*>(count);
  return TRUE;  // stay connected
}

TEST_F(DesktopTest, RightClickOnAPageOpensNoBrowserMenu) {
  Windows w;
  ASSERT_TRUE(w.windows.create(main_window_definition()));
  ASSERT_TRUE(w.windows.show("main"));
  ASSERT_TRUE(eventually([&] { return viewable("main") && w.pages.received("main"); }));

  std::atomic<int> asked{0};
  guint signal = 0;
  gulong hook = 0;
  session.ui().run_and_wait([&] {
    signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
    hook = g_signal_add_emission_hook(signal, 0, count_emission, &asked, nullptr);
    WebKitWebView* view = view_of("main");
    ASSERT_NE(view, nullptr);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* click = gdk_event_new(type);
      click->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view))));
      click->button.button = GDK_BUTTON_SECONDARY;
      click->button.x = click->button.y = 200;
      click->button.time = GDK_CURRENT_TIME;
      gdk_event_set_device(click, gdk_seat_get_pointer(seat));
      gtk_widget_event(GTK_WIDGET(view), click);
      gdk_event_free(click);
    }
  });
  // The page asked for its menu; none opened.
  EXPECT_TRUE(eventually([&] { return asked.load() > 0; }));
  w.settle();
  int menus = -1;
  session.ui().run_and_wait([&] {
    g_signal_remove_emission_hook(signal, hook);
    menus = shown_menus(true);
  });
  EXPECT_EQ(menus, 0);
}

// Runs a script in the window's page; `done` gets its result as a boolean (on the UI thread).
void run_script(const std::string& role, const char* script, std::atomic<int>* done) {
  auto finished = [](GObject* view, GAsyncResult* result, gpointer out) {
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (out) *static_cast<std::atomic<int>*>(out) = value && jsc_value_to_boolean(value) ? 1 : 0;
    if (value) g_object_unref(value);
  };
  webkit_web_view_evaluate_javascript(view_of(role), script, -1, nullptr, nullptr, nullptr,
                                      finished, done);
}

TEST_F(DesktopTest, ScriptDialogsCarryTheirWindowsTitleAndAnswerThePage) {
  Windows w;
  ASSERT_TRUE(w.windows.create(main_window_definition()));
  ASSERT_TRUE(w.windows.show("main"));
  ASSERT_TRUE(eventually([&] { return viewable("main") && w.pages.received("main"); }));
  session.ui().run_and_wait(
      [] { run_script("main", "window.answer = confirm('Удалить всё?')", nullptr); });

  // The question shows in a message box over the window; the test accepts it.
  std::string title, text;
  ASSERT_TRUE(eventually([&] {
    bool answered = false;
    session.ui().run_and_wait([&] {
      GList* windows = gtk_window_list_toplevels();
      for (GList* l = windows; l; l = l->next) {
        if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data)))
          continue;
        title = gtk_window_get_title(GTK_WINDOW(l->data))
                    ? gtk_window_get_title(GTK_WINDOW(l->data))
                    : "";
        gchar* shown = nullptr;
        g_object_get(l->data, "text", &shown, nullptr);
        text = shown ? shown : "";
        g_free(shown);
        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
        answered = true;
      }
      g_list_free(windows);
    });
    return answered;
  }));
  EXPECT_EQ(title, "Morvane") << "not the page's address";
  EXPECT_EQ(text, "Удалить всё?");
  std::atomic<int> confirmed{-1};
  session.ui().run_and_wait([&] { run_script("main", "window.answer === true", &confirmed); });
  EXPECT_TRUE(eventually([&] { return confirmed.load() == 1; }));
}

// org.freedesktop.portal.Settings as a desktop's portal serves it, on the test's session bus
// connection (its calls answered on the UI thread): color-scheme as set, changes announced.
class SettingsPortal {
 public:
  explicit SettingsPortal(uint32_t scheme) : scheme_(scheme) {
    Session::get().ui().run_and_wait([this] { start(); });
  }
  ~SettingsPortal() {
    Session::get().ui().run_and_wait([this] {
      if (owner_) g_bus_unown_name(owner_);
      if (object_) g_dbus_connection_unregister_object(bus_, object_);
      if (node_) g_dbus_node_info_unref(node_);
      if (bus_) g_object_unref(bus_);
    });
  }
  bool owned() const { return owned_.load(); }
  bool registered() const { return object_ != 0; }
  void set(uint32_t scheme) {
    Session::get().ui().run_and_wait([this, scheme] {
      scheme_ = scheme;
      g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                    "org.freedesktop.portal.Settings", "SettingChanged",
                                    g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                  "color-scheme", g_variant_new_uint32(scheme)),
                                    nullptr);
    });
  }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.portal.Settings'>"
      "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method>"
      "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
      "</interface></node>";

  void start() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    node_ = bus_ ? g_dbus_node_info_new_for_xml(kXml, nullptr) : nullptr;
    if (!node_) return;
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
           GDBusMethodInvocation* call, gpointer self) {
          const char *ns = nullptr, *key = nullptr;
          g_variant_get(params, "(&s&s)", &ns, &key);
          if (std::string(ns) != "org.freedesktop.appearance" ||
              std::string(key) != "color-scheme") {
            g_dbus_method_invocation_return_dbus_error(
                call, "org.freedesktop.portal.Error.NotFound", "no such setting");
            return;
          }
          uint32_t scheme = static_cast<SettingsPortal*>(self)->scheme_;
          g_dbus_method_invocation_return_value(call,
                                                g_variant_new("(v)", g_variant_new_uint32(scheme)));
        },
        nullptr,
        nullptr,
        {}};
    object_ =
        g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop",
                                          node_->interfaces[0], &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer self) {
          static_cast<SettingsPortal*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
  }

  uint32_t scheme_;  // UI thread
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0;
  guint owner_ = 0;
  std::atomic<bool> owned_{false};
};

bool gtk_prefers_dark() {
  gboolean dark = FALSE;
  Session::get().ui().run_and_wait([&] {
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  });
  return dark;
}

TEST_F(DesktopTest, PagesFollowTheDesktopColourSchemeFromTheSettingsPortal) {
  ASSERT_FALSE(gtk_prefers_dark()) << "the session's GTK theme is light";
  {
    SettingsPortal portal(1);  // prefers dark
    ASSERT_TRUE(portal.registered());
    ASSERT_TRUE(eventually([&] { return portal.owned(); }));
    Windows w;
    ASSERT_TRUE(w.windows.create(main_window_definition()));
    ASSERT_TRUE(w.windows.show("main"));
    EXPECT_TRUE(eventually([&] { return w.pages.dark("main") == true; }));

    portal.set(2);  // prefers light, while the page is open
    EXPECT_TRUE(eventually([&] { return w.pages.dark("main") == false; }));
    portal.set(1);
    EXPECT_TRUE(eventually([&] { return w.pages.dark("main") == true; }));
  }
  // With the windows gone, GTK's own preference is back.
  EXPECT_FALSE(gtk_prefers_dark());
}

// A small window of another kind that drags a list of files, as a file manager does.
class FileDragSource {
 public:
  explicit FileDragSource(std::vector<std::string> uris) : uris_(std::move(uris)) {
    Session::get().ui().run_and_wait([this] {
      window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      GtkWidget* box = gtk_event_box_new();
      gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
      gtk_container_add(GTK_CONTAINER(window_), box);
      gtk_window_set_default_size(GTK_WINDOW(window_), 100, 100);
      gtk_window_move(GTK_WINDOW(window_), 10, 10);
      GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
      gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
      g_signal_connect(box, "drag-begin",
                       G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, gpointer d) {
                         static_cast<FileDragSource*>(d)->context_ = c;
                       }),
                       this);
      g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer d) {
                         static_cast<FileDragSource*>(d)->context_ = nullptr;
                       }),
                       this);
      g_signal_connect(box, "drag-data-get",
                       G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint,
                                      guint, gpointer d) {
                         auto* self = static_cast<FileDragSource*>(d);
                         std::vector<gchar*> list;
                         for (auto& u : self->uris_) list.push_back(u.data());
                         list.push_back(nullptr);
                         gtk_selection_data_set_uris(data, list.data());
                       }),
                       this);
      gtk_widget_show_all(window_);
    });
  }
  ~FileDragSource() {
    Session::get().ui().run_and_wait([this] { gtk_widget_destroy(window_); });
  }
  // The centre of the window on the screen, once it is mapped.
  std::optional<std::pair<int, int>> centre() {
    std::optional<std::pair<int, int>> at;
    Session::get().ui().run_and_wait([&] {
      GdkWindow* g = gtk_widget_get_window(window_);
      if (!g || !gdk_window_is_viewable(g)) return;
      int x, y;
      gdk_window_get_origin(g, &x, &y);
      at = {x + gdk_window_get_width(g) / 2, y + gdk_window_get_height(g) / 2};
    });
    return at;
  }
  // A drag runs (it has started and not yet ended).
  bool started() {
    return on_ui([this] { return context_ != nullptr; });
  }
  // The window under the pointer took the drag and answered that it would copy.
  bool accepted() {
    return on_ui([this] {
      return context_ && gdk_drag_context_get_dest_window(context_) &&
             gdk_drag_context_get_selected_action(context_) == GDK_ACTION_COPY;
    });
  }

 private:
  template <class F>
  static bool on_ui(F f) {
    bool value = false;
    Session::get().ui().run_and_wait([&] { value = f(); });
    return value;
  }

  std::vector<std::string> uris_;
  GtkWidget* window_ = nullptr;
  GdkDragContext* context_ = nullptr;
};

// The pointer of the X server, moved and pressed as a user's hand would.
class Pointer {
 public:
  Pointer() : d_(XOpenDisplay(nullptr)) {}
  ~Pointer() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }
  void move(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, 0);
    XSync(d_, 0);
  }
  void button(bool down) {
    XTestFakeButtonEvent(d_, 1, down ? 1 : 0, 0);
    XSync(d_, 0);
  }

 private:
  Display* d_;
};

// Files dragged from another window and dropped on the main window reach its page with their
// paths, which the page then queues as media.
TEST_F(DesktopTest, FilesDroppedOnTheMainWindowReachThePageWithTheirPaths) {
  Windows w;
  ASSERT_TRUE(w.windows.create(main_window_definition()));
  ASSERT_TRUE(w.windows.show("main"));
  ASSERT_TRUE(eventually([&] { return w.pages.received("main").has_value(); }));
  const std::string talk = (session.dir() / "встреча 1.mp3").string();
  const std::string clip = (session.dir() / "clip.mp4").string();
  auto uri_of = [](const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
  };
  FileDragSource source({uri_of(talk), uri_of(clip)});
  XWindowFacts main = *session.window("main");
  const int to_x = main.x + main.width / 2, to_y = main.y + main.height / 2;

  Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  // Pressed on the source window, then moved past GTK's drag threshold a little at a time. On a
  // busy machine the window manager may still be placing the new window, or hold the first click
  // for itself, when the press comes: until the drag starts, the button is pressed again every
  // 50 moves where the window is by then.
  std::optional<std::pair<int, int>> from;
  int step = 0;
  ASSERT_TRUE(eventually([&] {
    if (step++ % 50 == 0) {
      pointer.button(false);
      if (!(from = source.centre())) {
        step = 0;  // not mapped yet: look again next time
        return false;
      }
      pointer.move(from->first, from->second);
      pointer.button(true);
    }
    pointer.move(from->first + 4 * (step % 10), from->second + 2);
    return source.started();
  }));
  ASSERT_TRUE(eventually([&] {
    pointer.move(to_x + (++step % 2), to_y);
    return source.accepted();
  }));
  pointer.button(false);
  ASSERT_TRUE(eventually([&] { return w.pages.queued("main").has_value(); }));
  EXPECT_EQ(*w.pages.queued("main"), (json{talk, clip}));
}

}  // namespace
}  // namespace morvane::desktop_test
