#include "desktop/session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/processes.h"

namespace morvane::desktop_test {

namespace {

constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "<signal name='StatusNotifierHostUnregistered'/>"
    "</interface></node>";

// Starts a program that dies with the test process; `keep_fd` stays open in it.
pid_t spawn(const std::vector<std::string>& argv, int keep_fd = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  if (!std::getenv("DESKTOP_TEST_VERBOSE")) dup2(devnull, 2);
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keep_fd) close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// The first line written to the pipe within the timeout ("" when none).
std::string read_line(int fd, int timeout_ms = 20000) {
  std::string line;
  char c;
  while (line.empty() || line.back() != '\n') {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || read(fd, &c, 1) != 1) return "";
    line.push_back(c);
  }
  line.pop_back();
  return line;
}

// Runs `argv` with an extra pipe whose number replaces "{fd}" in the arguments, and returns the
// first line the program writes to it.
std::string spawn_and_read(std::vector<pid_t>& children, std::vector<std::string> argv) {
  int p[2];
  if (pipe(p) != 0) return "";
  for (std::string& a : argv) {
    if (auto at = a.find("{fd}"); at != std::string::npos) a.replace(at, 4, std::to_string(p[1]));
  }
  children.push_back(spawn(argv, p[1]));
  close(p[1]);
  std::string line = read_line(p[0]);
  close(p[0]);
  return line;
}

// The 32-bit items of a window property of the given type (Xlib hands them over as longs).
std::vector<long> property_items(Display* d, Window w, const char* property, Atom of_type) {
  std::vector<long> out;
  Atom type;
  int format;
  unsigned long count, rest;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 64, False, of_type, &type,
                         &format, &count, &rest, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return out;
}

std::vector<std::string> atom_names(Display* d, Window w, const char* property) {
  std::vector<std::string> out;
  for (long atom : property_items(d, w, property, XA_ATOM)) {
    char* name = XGetAtomName(d, static_cast<Atom>(atom));
    out.emplace_back(name);
    XFree(name);
  }
  return out;
}

std::string text_property(Display* d, Window w, const char* property) {
  XTextProperty text;
  std::string out;
  if (XGetTextProperty(d, w, &text, XInternAtom(d, property, False)) && text.value) {
    out.assign(reinterpret_cast<char*>(text.value), text.nitems);
    XFree(text.value);
  }
  return out;
}

Window find_role(Display* d, Window w, const std::string& role) {
  if (text_property(d, w, "WM_WINDOW_ROLE") == role) return w;
  Window root, parent, *kids = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = find_role(d, kids[i], role);
  if (kids) XFree(kids);
  return found;
}

bool wm_running(Display* d) {
  return !property_items(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
}

// Whether a child of this process that WebKit started (its web or network process) still runs;
// one that has ended but was not yet reaped does not count.
bool web_processes_running() {
  const std::string parent = std::to_string(getpid());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so read on from its last bracket.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) {
      continue;
    }
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    const std::string name = line.substr(open + 1, close - open - 1);
    if (ppid == parent && state != "Z" && name.starts_with("WebKit")) return true;
  }
  return false;
}

Session* g_session = nullptr;  // the one environment of the test process

}  // namespace

// --- the StatusNotifier watcher ---

struct SniWatcherCalls {
  static void call(GDBusConnection*, const char* sender, const char*, const char*,
                   const char* method, GVariant* params, GDBusMethodInvocation* call,
                   gpointer self) {
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const char* item = nullptr;
      g_variant_get(params, "(&s)", &item);
      std::string entry = item[0] == '/' ? std::string(sender) + item : item;
      auto* w = static_cast<SniWatcher*>(self);
      std::lock_guard lock(w->mu_);
      w->items_.push_back(entry);
    }
    g_dbus_method_invocation_return_value(call, nullptr);
  }

  static GVariant* property(GDBusConnection*, const char*, const char*, const char*,
                            const char* property, GError**, gpointer self) {
    std::string p = property;
    if (p == "IsStatusNotifierHostRegistered") {
      return g_variant_new_boolean(static_cast<SniWatcher*>(self)->host_.load());
    }
    if (p == "ProtocolVersion") return g_variant_new_int32(0);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const std::string& item : static_cast<SniWatcher*>(self)->items()) {
      g_variant_builder_add(&list, "s", item.c_str());
    }
    return g_variant_builder_end(&list);
  }
};

Result<void> SniWatcher::start(const std::string& bus_address) {
  static const GDBusInterfaceVTable vtable = {
      SniWatcherCalls::call, SniWatcherCalls::property, nullptr, {}};
  return service_.start(bus_address, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                        kWatcherXml, &vtable, this);
}

void SniWatcher::set_host(bool registered) {
  host_.store(registered);
  if (GDBusConnection* bus = service_.bus()) {
    g_dbus_connection_emit_signal(
        bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
        registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr,
        nullptr);
  }
}

std::vector<std::string> SniWatcher::items() const {
  std::lock_guard lock(mu_);
  return items_;
}

// --- the session ---

Session& Session::get() {
  return *g_session;
}

void Session::SetUp() {
  g_session = this;
  error_ = start();
}

std::string Session::start() {
  dir_ = std::make_unique<test::TempDir>();
  std::filesystem::permissions(dir_->path(), std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", dir_->path().c_str(), 1);
  // These tests look at windows and the tray; GTK's accessibility bridge would only talk to a
  // bus that is not there.
  setenv("NO_AT_BRIDGE", "1", 1);
  // GTK's file chooser keeps its settings through GSettings; the dconf back end would hold a
  // connection to the test's session bus, whose end at tear-down GLib answers with SIGTERM.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  std::string display =
      spawn_and_read(children_, {"Xvfb", "-noreset", "-displayfd", "{fd}", "-screen", "0",
                                 "1280x800x24", "-nolisten", "tcp"});
  if (display.empty()) return "Xvfb did not start";
  setenv("DISPLAY", (":" + display).c_str(), 1);
  display_ = XOpenDisplay(nullptr);
  if (!display_) return "cannot open the display of Xvfb";
  children_.push_back(spawn({"openbox", "--sm-disable"}));
  if (!eventually([this] { return wm_running(display_); })) return "openbox did not start";
  bus_address_ = spawn_and_read(
      children_,
      {"dbus-daemon", "--config-file=" MORVANE_SOURCE_DIR "/tests/desktop/session_bus.conf",
       "--nofork", "--nopidfile", "--print-address={fd}"});
  if (bus_address_.empty()) return "dbus-daemon did not start";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);
  if (auto watching = watcher_.start(bus_address_); !watching) return watching.error();
  auto ui = linux_os::GtkUiThread::start();
  if (!ui) return ui.error();
  ui_ = std::move(*ui);
  return "";
}

void Session::TearDown() {
  // WebKit ends its processes after the tests' windows are gone and handles their closing on
  // the UI thread's loop; stopping that loop first leaves the work queued, and WebKit then waits
  // for it forever as the thread ends. The loop runs on until they have ended.
  if (ui_ && !eventually([] { return !web_processes_running(); })) {
    ADD_FAILURE() << "WebKit's processes did not end";
  }
  ui_.reset();
  if (display_) XCloseDisplay(display_);
  // A helper that does not end on SIGTERM is killed after 2 s, so tear-down never hangs.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) test::stop(*it);
  dir_.reset();
}

std::optional<XWindowFacts> Session::window(const std::string& role) {
  XSync(display_, False);
  Window w = find_role(display_, DefaultRootWindow(display_), role);
  if (!w) return std::nullopt;
  XWindowFacts f;
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, w, &a)) return std::nullopt;
  f.viewable = a.map_state == IsViewable;
  f.width = a.width;
  f.height = a.height;
  f.depth = a.depth;
  Window child;
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &f.x, &f.y, &child);
  if (XWMHints* hints = XGetWMHints(display_, w)) {
    if (hints->flags & InputHint) f.takes_input = hints->input;
    XFree(hints);
  }
  XSizeHints size_hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display_, w, &size_hints, &supplied) && (size_hints.flags & PMinSize)) {
    f.min_width = size_hints.min_width;
    f.min_height = size_hints.min_height;
  }
  f.net_wm_state = atom_names(display_, w, "_NET_WM_STATE");
  f.frame_extents = property_items(display_, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  int count = 0, ordering = 0;
  if (XRectangle* r = XShapeGetRectangles(display_, w, ShapeInput, &count, &ordering)) XFree(r);
  f.input_rectangles = count;
  return f;
}

bool Session::request_close(const std::string& role) {
  Window w = find_role(display_, DefaultRootWindow(display_), role);
  if (!w) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, w, False, NoEventMask, &e);
  XFlush(display_);
  return true;
}

}  // namespace morvane::desktop_test
