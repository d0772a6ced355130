/*
 * Reads and owns the X CLIPBOARD selection as text, on one thread that works the display
 * connection. The public methods queue a job through on_thread(), wake the thread with a byte in a
 * pipe and block for the answer; run() alternates between X events, jobs and sleep. X keeps no
 * copy of a selection, so while the program owns it, serve() has to answer each request from other
 * programs. The sequence number rises with the program's own changes and with those XFixes reports
 * from others.
 */
#include "platform/linux/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// Xlib names its result type Status, which is also ours.
#undef Status
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <future>
#include <set>

#include "util/threads.h"

namespace morvane::linux_os {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Bounds a wait for the X server or for another program, so an owner that does not respond holds
// up a caller for about a second, not forever.
constexpr milliseconds kAnswerLimit{1000};

}  // namespace

// The connection's state. Once the thread runs it belongs to that thread; the destructor touches
// it again after the join.
struct X11Clipboard::Owner {
  Display* d = nullptr;
  Window win = 0;
  // The extension's first event number, given by the server; handle() adds it to
  // XFixesSelectionNotify to recognise the event.
  int xfixes_base = 0;
  Atom clipboard = 0, targets = 0, utf8 = 0, text_atom = 0, prop = 0, stamp = 0, incr = 0;
  std::optional<std::string> text;  // the program's text, while it owns the selection
  std::set<Time> own_changes;       // selection times of the program's own changes
  std::atomic<uint32_t>* sequence = nullptr;

  // Waits for the first queued or arriving event that `match` accepts, up to the limit.
  template <class Match>
  bool wait_event(XEvent& out, Match match) {
    auto deadline = steady_clock::now() + kAnswerLimit;
    for (;;) {
      // Events are peeked at first, so the accepted one goes to the caller and the others to
      // handle(): requests are still served during a wait. The count is taken once per pass, so a
      // steady stream of events cannot put off the deadline test.
      for (int n = XPending(d); n > 0; --n) {
        XEvent ev;
        XPeekEvent(d, &ev);
        if (match(ev)) {
          XNextEvent(d, &out);
          return true;
        }
        XNextEvent(d, &ev);
        handle(ev);
      }
      auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      // An early return, by a signal or an unrelated event, just leads to another pass with the
      // time that is left.
      poll(&p, 1, static_cast<int>(left.count()));
    }
  }

  // A server time stamp, from a zero-length change of a property of the window.
  Time server_time() {
    // Appending nothing leaves the property unchanged but still raises PropertyNotify, which
    // carries the server's time. It arrives because the constructor selects PropertyChangeMask on
    // the window.
    XChangeProperty(d, win, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    if (!wait_event(ev, [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == win && e.xproperty.atom == stamp;
        })) {
      return CurrentTime;
    }
    return ev.xproperty.time;
  }

  Status take(std::optional<std::string> new_text) {
    // A real time stamp is needed here, since handle() recognises the notice of this change by it.
    Time t = server_time();
    XSetSelectionOwner(d, clipboard, new_text ? win : None, t);
    // XSetSelectionOwner() reports no failure; the server ignores a request older than the last
    // change. Asking for the owner shows whether it worked, and if not, `text` and the sequence
    // keep their values.
    if (new_text && XGetSelectionOwner(d, clipboard) != win) {
      return err("another program holds the clipboard");
    }
    text = std::move(new_text);
    // No event is handled between the request and this line, so the stamp is recorded before its
    // notice is looked at.
    own_changes.insert(t);
    ++*sequence;
    return {};
  }

  std::optional<std::string> read() {
    if (text) return text;
    if (XGetSelectionOwner(d, clipboard) == None) return std::nullopt;
    // Removes what an earlier conversion that ran out of time may have left behind.
    XDeleteProperty(d, win, prop);
    XConvertSelection(d, clipboard, utf8, prop, win, CurrentTime);
    XEvent ev;
    // Ends with nothing when no answer comes in time or when the reply names no property, which is
    // how an owner refuses a target.
    if (!wait_event(ev,
                    [&](const XEvent& e) {
                      return e.type == SelectionNotify && e.xselection.requestor == win;
                    }) ||
        ev.xselection.property == None) {
      return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in units of four bytes, hence the division. True deletes the property once it
    // is read, and any type is accepted so that INCR can be told apart below.
    XGetWindowProperty(d, win, prop, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    std::optional<std::string> out;
    // Texts too big for one property come in increments, which this reader does not take.
    if (data != nullptr && type != incr && format == 8) {
      out = std::string(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return out;
  }

  void serve(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    // Old clients may name no property; the convention is then to use the target's name.
    Atom property = req.property == None ? req.target : req.property;
    // None means a refusal and stands unless a branch below has written the property. The reply is
    // sent either way, as the requestor waits for it.
    reply.property = None;
    if (text && req.selection == clipboard) {
      if (req.target == targets) {
        // Format 32 data is passed to Xlib as an array of long, which is the size of an Atom, so
        // the list needs no conversion.
        Atom list[] = {targets, utf8, XA_STRING, text_atom};
        XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list), 4);
        reply.property = property;
      } else if (req.target == utf8 || req.target == XA_STRING || req.target == text_atom) {
        // TEXT leaves the encoding to the owner, so it is answered with the type UTF8_STRING.
        XChangeProperty(d, req.requestor, property, req.target == XA_STRING ? XA_STRING : utf8, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text->data()),
                        static_cast<int>(text->size()));
        reply.property = property;
      }
    }
    XSendEvent(d, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  }

  // Reads every event the server sent before now.
  void catch_up() {
    // The answer to XSync comes after all events the server generated earlier, so they are in the
    // queue when it returns; XPending alone could miss those still on their way.
    XSync(d, False);
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      handle(ev);
    }
  }

  void handle(XEvent& ev) {
    if (ev.type == SelectionRequest) return serve(ev.xselectionrequest);
    // Ownership is lost, so read() has to ask the new owner from now on. The change is not counted
    // here, because XFixes reports it too.
    if (ev.type == SelectionClear && ev.xselectionclear.selection == clipboard) {
      text.reset();
      return;
    }
    if (ev.type != xfixes_base + XFixesSelectionNotify) return;
    auto& n = reinterpret_cast<XFixesSelectionNotifyEvent&>(ev);
    if (n.selection != clipboard) return;
    // An own change at time 5000 left 5000 in the set: its notice removes it and is skipped. A
    // notice with 5200 finds nothing and is counted, as is an owner's window or client going away.
    if (n.subtype == XFixesSetSelectionOwnerNotify && own_changes.erase(n.selection_timestamp)) {
      return;  // counted when made
    }
    ++*sequence;
  }
};

X11Clipboard::X11Clipboard() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return;
  int error_base = 0;
  auto owner = std::make_unique<Owner>();
  // On failure owner_ stays null, which makes on_thread() return its fallback and the destructor
  // do nothing.
  if (!XFixesQueryExtension(d, &owner->xfixes_base, &error_base) || pipe(wake_fd_) != 0) {
    XCloseDisplay(d);
    return;
  }
  owner->d = d;
  owner->sequence = &sequence_;
  owner->win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, owner->win, PropertyChangeMask);
  owner->clipboard = XInternAtom(d, "CLIPBOARD", False);
  owner->targets = XInternAtom(d, "TARGETS", False);
  owner->utf8 = XInternAtom(d, "UTF8_STRING", False);
  owner->text_atom = XInternAtom(d, "TEXT", False);
  owner->prop = XInternAtom(d, "MORVANE_CLIPBOARD", False);
  owner->stamp = XInternAtom(d, "MORVANE_TIMESTAMP", False);
  owner->incr = XInternAtom(d, "INCR", False);
  XFixesSelectSelectionInput(d, owner->win, owner->clipboard,
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XFlush(d);
  // Must be set before the thread starts, since run() dereferences it at once.
  owner_ = std::move(owner);
  thread_ = std::thread([this] { run(); });
}

X11Clipboard::~X11Clipboard() {
  if (!owner_) return;
  // Set before the byte is written, so the thread finds it when it wakes. The display and the pipe
  // are closed after the join because the thread uses them until then.
  stopping_ = true;
  (void)!write(wake_fd_[1], "x", 1);
  thread_.join();
  XDestroyWindow(owner_->d, owner_->win);
  XCloseDisplay(owner_->d);
  close(wake_fd_[0]);
  close(wake_fd_[1]);
}

void X11Clipboard::run() {
  Owner& o = *owner_;
  while (!stopping_) {
    while (XPending(o.d) > 0) {
      XEvent ev;
      XNextEvent(o.d, &ev);
      o.handle(ev);
    }
    std::deque<std::function<void(Owner&)>> jobs;
    {
      std::lock_guard lock(mu_);
      jobs.swap(jobs_);
    }
    // Runs without the lock, so other callers can queue jobs while one waits for an answer from X.
    for (auto& job : jobs) job(o);
    XFlush(o.d);
    // A job may have moved events from the socket into Xlib's own queue, where poll() cannot see
    // them; sleeping now could leave them unhandled.
    if (!jobs.empty() || XPending(o.d) > 0) continue;
    pollfd fds[2] = {{ConnectionNumber(o.d), POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    poll(fds, 2, -1);
    if (fds[1].revents & POLLIN) {
      // Takes up to 64 wake-ups at once. None is lost: a job is queued before its byte is written,
      // so the next pass finds it, and leftover bytes just cause another pass.
      char buf[64];
      (void)!read(wake_fd_[0], buf, sizeof buf);
    }
  }
}

// Must not be called from within a job: the thread would wait for itself.
template <class R>
R X11Clipboard::on_thread(std::function<R(Owner&)> job, R fallback) {
  if (!owner_) return fallback;
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto done = std::make_shared<std::promise<R>>();
  std::future<R> result = done->get_future();
  {
    std::lock_guard lock(mu_);
    jobs_.push_back([job = std::move(job), done, fallback](Owner& o) {
      std::optional<R> answer;
      run_guarded("clipboard", [&] { answer.emplace(job(o)); });
      done->set_value(answer ? std::move(*answer) : fallback);
    });
  }
  (void)!write(wake_fd_[1], "x", 1);
  return result.get();
}

uint32_t X11Clipboard::sequence() {
  // Changes the server reported before now count too: the thread reads them before answering.
  return on_thread<uint32_t>(
      [this](Owner& o) {
        o.catch_up();
        return sequence_.load();
      },
      sequence_.load());
}

std::optional<std::string> X11Clipboard::text() {
  return on_thread<std::optional<std::string>>([](Owner& o) { return o.read(); }, std::nullopt);
}

// An empty text still takes the selection, unlike clear(), which passes no text at all.
Status X11Clipboard::set_text(std::string_view text) {
  return on_thread<Status>([t = std::string(text)](Owner& o) { return o.take(t); },
                           err("no X display"));
}

// Leaves the selection without an owner, even when another program held it.
Status X11Clipboard::clear() {
  return on_thread<Status>([](Owner& o) { return o.take(std::nullopt); }, err("no X display"));
}

}  // namespace morvane::linux_os
