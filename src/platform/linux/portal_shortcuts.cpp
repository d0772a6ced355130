/*
 * Keeps a portal session on the session bus and tells the portal which shortcuts belong to it.
 * open posts start_session to the UI thread; the portal's answer reaches session_answered, which
 * stores the session path and binds what was registered meanwhile. Later changes to the registry
 * post bind_now again, and it sends the complete list. Signals travel the other way: the id in
 * them is parsed back into a shortcut and delivered. Native is used on the UI thread, while the
 * registered list is read under mu_ because other threads may change it.
 */
#include "platform/linux/portal_shortcuts.h"

#include <gio/gio.h>

#include <vector>

#include "platform/linux/key_names.h"
#include "platform/linux/portal_request.h"
#include "util/log.h"

namespace morvane::linux_os {

namespace {

constexpr const char* kPortal = kPortalBusName;
constexpr const char* kPortalPath = kPortalObjectPath;
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr int kCallTimeoutMs = kPortalCallTimeoutMs;

}  // namespace

struct PortalGlobalShortcuts::Native {
  // Null until start_session has run; bind_now and the destructor take that to mean there is
  // nothing to do yet.
  GDBusConnection* bus = nullptr;
  std::string session;  // the session's object path once created
  guint activated = 0;
  guint deactivated = 0;
  guint created = 0;               // the CreateSession request's Response
  GCancellable* cancel = nullptr;  // the CreateSession call, cancelled when the object goes
};

// The bus callbacks, on the UI thread.
struct PortalSignals {
  static void shortcut(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* signal, GVariant* params, gpointer data) {
    auto* self = static_cast<PortalGlobalShortcuts*>(data);
    const char* session = nullptr;
    const char* id = nullptr;
    // The & formats lend strings that belong to params: they are not freed here and must not be
    // kept after the callback. The timestamp and the options are skipped.
    g_variant_get(params, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    // The subscription does not filter by session, so signals of other sessions are dropped here.
    // Until a session is stored, no path matches.
    if (!session || self->native_->session != session) return;
    const bool pressed = std::string_view(signal) == "Activated";
    self->activated(id, pressed ? ShortcutState::Pressed : ShortcutState::Released);
  }

  // The CreateSession request answered: 0 and the session's path, or a refusal.
  static void session_response(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* params, gpointer data) {
    auto* self = static_cast<PortalGlobalShortcuts*>(data);
    guint32 response = 2;
    GVariant* results = nullptr;
    g_variant_get(params, "(u@a{sv})", &response, &results);
    const char* handle = nullptr;
    std::string session;
    // A missing key or a value that is not a string leaves the session empty, which
    // session_answered treats like a refusal. The handle is lent by results, so it is copied
    // before the unref.
    if (response == 0 && results && g_variant_lookup(results, "session_handle", "&s", &handle)) {
      session = handle;
    }
    if (results) g_variant_unref(results);
    self->session_answered(session);
  }

  // Gets only a fixed text as its data, not the shortcuts object, so it can still run after that
  // object has been destroyed.
  static void call_done(GObject* bus, GAsyncResult* result, gpointer what) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply) g_variant_unref(reply);
    if (!error) return;
    log_line(std::string("shortcuts: portal ") + static_cast<const char*>(what) + ": " +
             error->message);
    g_error_free(error);
  }
};

PortalGlobalShortcuts::PortalGlobalShortcuts(GtkUiThread& ui)
    : ui_(ui), native_(std::make_unique<Native>()) {}

// The reference to the bus passes to start_session through the posted call and is dropped in the
// destructor; the early return has to drop it itself.
Result<std::unique_ptr<PortalGlobalShortcuts>> PortalGlobalShortcuts::open(GtkUiThread& ui) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return err("no session bus");
  if (!portal_uint_property(bus, kShortcutsInterface, "version")) {
    g_object_unref(bus);
    return err("the desktop portal has no GlobalShortcuts");
  }
  std::unique_ptr<PortalGlobalShortcuts> self(new PortalGlobalShortcuts(ui));
  ui.post([raw = self.get(), bus] { raw->start_session(bus); });
  return self;
}

void PortalGlobalShortcuts::start_session(GDBusConnection* bus) {
  Native& n = *native_;
  n.bus = bus;
  n.cancel = g_cancellable_new();
  // One handler serves both signals and tells them apart by the signal's name.
  for (auto [signal, id] :
       {std::pair{"Activated", &n.activated}, {"Deactivated", &n.deactivated}}) {
    *id = g_dbus_connection_signal_subscribe(bus, kPortal, kShortcutsInterface, signal, kPortalPath,
                                             nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                             PortalSignals::shortcut, this, nullptr);
  }
  // The answer comes as a signal of the request object; listen before asking.
  const std::string token = next_portal_token();
  // The path is worked out from the token, so the same token must go out as handle_token below.
  // With a different one the portal would answer on another object and the Response would go
  // unheard.
  n.created = g_dbus_connection_signal_subscribe(
      bus, kPortal, "org.freedesktop.portal.Request", "Response",
      portal_request_path(bus, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      PortalSignals::session_response, this, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(next_portal_token().c_str()));
  // The direct reply only names the request object, so it is discarded; the session path arrives
  // with the Response signal.
  g_dbus_connection_call(
      bus, kPortal, kPortalPath, kShortcutsInterface, "CreateSession",
      g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, n.cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) g_variant_unref(reply);
        if (!error) return;
        // This test has to come before any use of data: the destructor cancels the call, but the
        // callback still runs later, when data points to a destroyed object.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;  // the object is gone
        }
        log_line(std::string("shortcuts: portal CreateSession: ") + error->message);
        g_error_free(error);
        // After a failed call no Response is to be expected, so the failure is passed on as a
        // refusal, which also ends the subscription.
        static_cast<PortalGlobalShortcuts*>(data)->session_answered("");
      },
      this);
}

void PortalGlobalShortcuts::session_answered(const std::string& session) {
  Native& n = *native_;
  // The first answer ends the subscription, whether it came by signal or from a failed call. The
  // id is zeroed so that the destructor does not unsubscribe it again.
  if (n.created) {
    g_dbus_connection_signal_unsubscribe(n.bus, n.created);
    n.created = 0;
  }
  if (!n.session.empty()) return;
  if (session.empty()) {
    log_line("shortcuts: the desktop portal refused a shortcuts session");
    return;
  }
  n.session = session;
  // Already on the UI thread, so it binds directly; shortcuts registered before the session
  // existed go out here.
  bind_now();
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
  // Runs on the UI thread, where the bus callbacks run too, so none of them is halfway through
  // using this object while it is taken apart.
  auto release = [this] {
    Native& n = *native_;
    if (!n.bus) return;
    g_cancellable_cancel(n.cancel);
    g_object_unref(n.cancel);
    for (guint id : {n.activated, n.deactivated, n.created}) {
      if (id) g_dbus_connection_signal_unsubscribe(n.bus, id);
    }
    close_portal_session(n.bus, n.session);
    // The close request was sent without waiting; the flush gets it out of the process before the
    // reference is dropped.
    g_dbus_connection_flush_sync(n.bus, nullptr, nullptr);
    g_object_unref(n.bus);
    n = Native{};
  };
  ui_.run_and_wait(release);
}

// The registry checks and records the shortcut first. If it refuses, the error is returned and the
// portal is not asked.
Status PortalGlobalShortcuts::register_shortcut(std::string_view text) {
  if (Status done = ShortcutRegistry::register_shortcut(text); !done) return done;
  bind();
  return {};
}

Status PortalGlobalShortcuts::unregister_shortcut(std::string_view text) {
  if (Status done = ShortcutRegistry::unregister_shortcut(text); !done) return done;
  bind();
  return {};
}

Status PortalGlobalShortcuts::unregister_all() {
  if (Status done = ShortcutRegistry::unregister_all(); !done) return done;
  bind();
  return {};
}

// The list is read when the posted call runs, so after several quick changes each request carries
// the state of that moment.
void PortalGlobalShortcuts::bind() {
  ui_.post([this] { bind_now(); });
}

void PortalGlobalShortcuts::bind_now() {
  Native& n = *native_;
  if (!n.bus || n.session.empty()) return;  // the session's arrival binds
  std::vector<Shortcut> shortcuts;
  {
    // Only the copy is made under the lock; building and sending the message do not hold up
    // threads that register shortcuts.
    std::lock_guard lock(mu_);
    shortcuts = registered_;
  }
  {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const Shortcut& s : shortcuts) {
      const std::string id = s.id();
      GVariantBuilder about;
      g_variant_builder_init(&about, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&about, "{sv}", "description", g_variant_new_string(id.c_str()));
      // A shortcut without a trigger text is still bound, just without a preferred trigger.
      if (std::string trigger = xdg_trigger(s); !trigger.empty()) {
        g_variant_builder_add(&about, "{sv}", "preferred_trigger",
                              g_variant_new_string(trigger.c_str()));
      }
      g_variant_builder_add(&list, "(sa{sv})", id.c_str(), &about);
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(next_portal_token().c_str()));
    // The call takes over both builders, so they need no clearing. It has no cancellable, which is
    // why call_done must not depend on this object.
    g_dbus_connection_call(
        n.bus, kPortal, kPortalPath, kShortcutsInterface, "BindShortcuts",
        g_variant_new("(oa(sa{sv})sa{sv})", n.session.c_str(), &list, "", &options), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, PortalSignals::call_done,
        const_cast<char*>("BindShortcuts"));
  }
}

// Reverses the s.id() used in bind_now; an id that does not parse is dropped silently.
void PortalGlobalShortcuts::activated(const std::string& id, ShortcutState state) {
  Result<Shortcut> shortcut = parse_shortcut(id);
  if (shortcut) deliver(*shortcut, state);
}

}  // namespace morvane::linux_os
