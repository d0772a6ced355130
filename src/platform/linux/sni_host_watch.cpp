/*
 * Keeps one flag current: whether the StatusNotifier watcher on the session bus reports a
 * registered host. The constructor blocks for a first answer, then posts a task to the UI thread
 * that follows the watcher's name and signals. Each such event starts a new asynchronous property
 * read, whose answer ends in report(); losing the name reports false without asking. The
 * destructor cancels reads in flight and drops the subscriptions on the UI thread.
 */
#include "platform/linux/sni_host_watch.h"

#include <gio/gio.h>

namespace morvane::linux_os {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";
constexpr int kCallTimeoutMs = 2000;

// The variant comes back with a floating reference, which the D-Bus call that receives it
// consumes, so callers must not free it.
GVariant* host_property_args() {
  return g_variant_new("(ss)", kWatcherName, kHostProperty);
}

// The reply of Properties.Get for the host flag; false for an error or another type.
bool host_flag(GVariant* reply) {
  // Takes over the caller's reference to the reply and releases it below. Null stands for a failed
  // call.
  if (!reply) return false;
  GVariant* value = nullptr;
  // Unpacking "(v)" yields a new reference to the inner value, so value and reply are released
  // separately.
  g_variant_get(reply, "(v)", &value);
  bool flag =
      value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  return flag;
}

// Asks the session bus once, waiting for the answer; false without a bus or a watcher.
bool ask_now() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      host_property_args(), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
      nullptr, nullptr);
  g_object_unref(bus);
  return host_flag(reply);
}

}  // namespace

struct SniHostWatch::Native {
  GDBusConnection* bus = nullptr;
  guint name_watch = 0;
  guint signals = 0;
  GCancellable* cancel = nullptr;
};

// The bus callbacks, on the UI thread.
struct SniHostSignals {
  static void ask(SniHostWatch& watch) {
    SniHostWatch::Native& n = *watch.native_;
    g_dbus_connection_call(n.bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties",
                           "Get", host_property_args(), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, n.cancel, answered,
                           &watch);
  }
  static void answered(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    // This test must come before `data` is used. A cancelled call still delivers its callback
    // later from the main loop, when the watch may already be freed.
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;  // the watch is gone
    }
    // Other errors, such as a timeout after 2000 ms, leave the reply null, so they are reported as
    // no host.
    if (error) g_error_free(error);
    static_cast<SniHostWatch*>(data)->report(host_flag(reply));
  }
  // Name watching also calls this or vanished() once for the initial state, which covers a change
  // between the constructor's first question and the subscription.
  static void appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    ask(*static_cast<SniHostWatch*>(data));
  }
  static void vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<SniHostWatch*>(data)->report(false);
  }
  // A host registered or went away, or the watcher's properties changed: ask again.
  static void signalled(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant*, gpointer data) {
    ask(*static_cast<SniHostWatch*>(data));
  }
};

SniHostWatch::SniHostWatch(GtkUiThread& ui, Changed changed)
    : ui_(ui), changed_(std::move(changed)), native_(std::make_unique<Native>()) {
  present_.store(ask_now());
  ui_.post([this] {
    Native& n = *native_;
    n.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!n.bus) return;
    n.cancel = g_cancellable_new();
    n.name_watch = g_bus_watch_name_on_connection(
        n.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, SniHostSignals::appeared,
        SniHostSignals::vanished, this, nullptr);
    // Every signal of the watcher: host registered and unregistered, properties changed.
    n.signals = g_dbus_connection_signal_subscribe(n.bus, kWatcherName, nullptr, nullptr,
                                                   kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                   SniHostSignals::signalled, this, nullptr);
  });
}

SniHostWatch::~SniHostWatch() {
  auto release = [this] {
    Native& n = *native_;
    // The members stay null or zero when the bus could not be reached, so each one is tested
    // before release.
    if (n.cancel) {
      g_cancellable_cancel(n.cancel);
      g_object_unref(n.cancel);
    }
    if (n.name_watch) g_bus_unwatch_name(n.name_watch);
    if (n.signals) g_dbus_connection_signal_unsubscribe(n.bus, n.signals);
    if (n.bus) g_object_unref(n.bus);
    n = Native{};
  };
  ui_.run_and_wait(release);
}

void SniHostWatch::report(bool present) {
  // The exchange stores the new value and returns the old one, so repeated answers stay quiet:
  // with true stored, report(true) stops here and report(false) goes on to the callback.
  if (present_.exchange(present) == present) return;
  if (changed_) changed_(present);
}

}  // namespace morvane::linux_os
