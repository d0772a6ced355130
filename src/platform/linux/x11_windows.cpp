/*
 * Answers questions about other programs' windows, and asks for them to be closed or activated,
 * over one Xlib connection. The first method that needs the connection opens it, and it is kept
 * until destruction. The public methods take mu_, get the connection, then read window properties
 * or post a message to the root window. A window can vanish at any moment, so a failed read
 * becomes an empty result instead of ending the program. Executable names come from /proc, which
 * is read after mu_ is released.
 */
#include "platform/linux/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib names its result type Status, which is also ours.
#undef Status

#include <cstring>
#include <mutex>

#include "util/unicode.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

// One property of a window as raw items; empty when missing.
template <class T>
std::vector<T> property(Display* d, Window w, Atom name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<T> out;
  // The length counts 32-bit units, so at most 4 MiB is read. A property of a type other than the
  // one asked for still reports success, but with a count of 0, and so ends as an empty vector.
  if (XGetWindowProperty(d, w, name, 0, 1 << 20, False, type, &actual, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return out;
  }
  if (actual != None) {
    // Xlib hands out 32-bit items as C longs, 8 bytes each on 64-bit Linux, so format 32 needs a T
    // such as long, Window or Atom, and format 8 needs char. Any other pairing fails the size test
    // and yields nothing, which keeps the copy within both buffers.
    size_t item = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    if (item == sizeof(T)) {
      out.resize(count);
      std::memcpy(out.data(), data, count * item);
    }
  }
  XFree(data);
  return out;
}

// Xlib's error handler is one per process. A window that goes away between two requests must
// not end the program, so errors about missing windows are dropped and every other error goes to
// the handler installed before (a toolkit's, or Xlib's own).
XErrorHandler& previous_handler() {
  static XErrorHandler previous = nullptr;
  return previous;
}

int drop_window_errors(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) {
    return 0;
  }
  XErrorHandler previous = previous_handler();
  return previous != nullptr ? previous(d, e) : 0;
}

void install_error_handler() {
  static std::once_flag once;
  // Must run once per process, however many objects connect: a second XSetErrorHandler would
  // return drop_window_errors as its own predecessor, and it would then call itself without end.
  std::call_once(once, [] { previous_handler() = XSetErrorHandler(drop_window_errors); });
}

}  // namespace

struct X11AppWindows::Conn {
  Display* d = nullptr;
  Window root = 0;
  Atom client_list, active, wm_pid, net_name, utf8, wm_type, type_desktop, type_dock, wm_state,
      state_hidden, close, wm_state_icccm;

  Atom atom(const char* name) { return XInternAtom(d, name, False); }

  // _NET_WM_NAME is meant to be UTF-8 but nothing checks it; WM_NAME of type STRING is Latin-1.
  std::string title(Window w) {
    std::vector<char> name = property<char>(d, w, net_name, utf8);
    if (!name.empty()) return to_valid_utf8(std::string_view(name.data(), name.size()));
    std::string latin1_title;
    for (char c : property<char>(d, w, XA_WM_NAME, XA_STRING)) {
      // Latin-1 bytes equal their code points, so 0xE9 becomes U+00E9. Without the cast, a signed
      // char would turn it into -23.
      append_utf8(latin1_title, static_cast<unsigned char>(c));
    }
    return latin1_title;
  }

  // False for a window that is gone, and for one that is unmapped or has an unmapped ancestor.
  bool viewable(Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs)) return false;
    return attrs.map_state == IsViewable;
  }

  // Window managers select these substructure events on the root window, so the message goes there
  // and names its target in the window field. The flush matters because no later request may come
  // to push it out.
  void send_root_message(Window w, Atom type, long a0, long a1) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = a0;
    ev.xclient.data.l[1] = a1;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d);
  }
};

X11AppWindows::X11AppWindows(EnvLookup env) : env_(std::move(env)) {}

X11AppWindows::~X11AppWindows() {
  if (conn_ != nullptr) XCloseDisplay(conn_->d);
  delete conn_;
}

// A failed attempt is not remembered, so the next call tries the display again. The error handler
// goes in before any window is queried.
X11AppWindows::Conn* X11AppWindows::connection() {
  if (conn_ != nullptr) return conn_;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return nullptr;
  install_error_handler();
  conn_ = new Conn{};
  Conn& c = *conn_;
  c.d = d;
  c.root = DefaultRootWindow(d);
  c.client_list = c.atom("_NET_CLIENT_LIST");
  c.active = c.atom("_NET_ACTIVE_WINDOW");
  c.wm_pid = c.atom("_NET_WM_PID");
  c.net_name = c.atom("_NET_WM_NAME");
  c.utf8 = c.atom("UTF8_STRING");
  c.wm_type = c.atom("_NET_WM_WINDOW_TYPE");
  c.type_desktop = c.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  c.type_dock = c.atom("_NET_WM_WINDOW_TYPE_DOCK");
  c.wm_state = c.atom("_NET_WM_STATE");
  c.state_hidden = c.atom("_NET_WM_STATE_HIDDEN");
  c.close = c.atom("_NET_CLOSE_WINDOW");
  c.wm_state_icccm = c.atom("WM_STATE");
  return conn_;
}

std::vector<TopLevelWindow> X11AppWindows::top_level_windows() {
  std::vector<Window> list;
  std::vector<TopLevelWindow> out;
  {
    std::lock_guard lock(mu_);
    Conn* c = connection();
    if (c == nullptr) return {};
    list = property<Window>(c->d, c->root, c->client_list, XA_WINDOW);
    for (Window w : list) out.push_back({w, c->title(w), c->viewable(w), ""});
  }
  // Runs after the lock is released: window_exe_name takes mu_ itself, and a std::mutex locked
  // twice by one thread deadlocks.
  for (TopLevelWindow& w : out) w.exe = window_exe_name(w.handle).value_or("");
  return out;
}

void X11AppWindows::close_window(uint64_t handle) {
  std::lock_guard lock(mu_);
  // Here the time comes first and the source (2) second, the reverse of the order activate uses.
  if (Conn* c = connection()) c->send_root_message(handle, c->close, CurrentTime, 2);
}

WindowHandle X11AppWindows::foreground_window() {
  std::lock_guard lock(mu_);
  Conn* c = connection();
  if (c == nullptr) return kNoWindow;
  std::vector<Window> active = property<Window>(c->d, c->root, c->active, XA_WINDOW);
  return active.empty() ? kNoWindow : active[0];
}

std::optional<std::string> X11AppWindows::window_exe_name(WindowHandle window) {
  long pid = 0;
  {
    std::lock_guard lock(mu_);
    Conn* c = connection();
    if (c == nullptr || window == kNoWindow) return std::nullopt;
    std::vector<long> pids = property<long>(c->d, window, c->wm_pid, XA_CARDINAL);
    if (!pids.empty()) pid = pids[0];
  }
  if (pid <= 0) return std::nullopt;
  return process_exe_name(pid);
}

WindowKind X11AppWindows::window_kind(WindowHandle window) {
  std::lock_guard lock(mu_);
  Conn* c = connection();
  if (c == nullptr || window == kNoWindow) return WindowKind::Ordinary;
  // The first known type in the window's list decides; a window with no list, or with other types
  // only, is ordinary.
  for (Atom type : property<Atom>(c->d, window, c->wm_type, XA_ATOM)) {
    if (type == c->type_desktop) return WindowKind::Desktop;
    if (type == c->type_dock) return WindowKind::Taskbar;
  }
  return WindowKind::Ordinary;
}

void X11AppWindows::activate(WindowHandle window) {
  std::lock_guard lock(mu_);
  Conn* c = connection();
  if (c == nullptr || window == kNoWindow) return;
  // Stays in Xlib's buffer until send_root_message flushes, so the map request reaches the server
  // ahead of the activation message.
  XMapRaised(c->d, window);  // restores a minimised window
  // Source 2: a request on the user's behalf, which window managers do not refuse.
  c->send_root_message(window, c->active, 2, CurrentTime);
}

std::optional<std::string> process_exe_name(long pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  // Also the way out for a process that has ended or whose link may not be read.
  if (ec || exe.empty()) return std::nullopt;
  std::string name = exe.filename().string();
  // A replaced executable reads "name (deleted)".
  constexpr std::string_view kDeleted = " (deleted)";
  if (name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
  return to_lower(to_valid_utf8(name));
}

}  // namespace morvane::linux_os
