/*
 * Serves a modelled D-Bus service from a thread with its own GLib context and loop. start blocks
 * until that thread has connected, exported the objects and asked for the name, then returns while
 * the loop goes on answering calls. The destructor stops the loop and joins the thread, which
 * closes the connection itself. Only the connection pointer is atomic, because other threads read
 * it through bus().
 */
#include "desktop/bus_service.h"

#include <future>

namespace morvane::desktop_test {

BusService::~BusService() {
  if (!thread_.joinable()) return;
  // The quit is queued to the service's thread, so one that comes before g_main_loop_run has begun
  // is not lost. If start failed, no loop runs and the thread ends by itself.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  // The thread uses both loop and context, so they are released only after it has ended.
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

Status BusService::start(const std::string& bus_address, const char* name, const char* path,
                         const char* xml, const GDBusInterfaceVTable* vtable, void* data) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<bool> ready;
  auto served = ready.get_future();
  thread_ = std::thread([&, bus_address] {
    // GDBus delivers method calls to the context that is the thread's default at registration, so
    // this has to come before serve_on_bus.
    g_main_context_push_thread_default(context_);
    const bool ok = serve_on_bus(bus_address, name, path, xml, vtable, data);
    ready.set_value(ok);  // `ready` and the arguments are not touched after this
    if (ok) g_main_loop_run(loop_);
    // Also reached when serving failed after connecting. The pointer is cleared first, so bus()
    // gives null before the connection closes.
    if (GDBusConnection* bus = bus_.exchange(nullptr)) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
  });
  if (!served.get()) return err(std::string("the model of ") + name + " did not start");
  return {};
}

bool BusService::serve_on_bus(const std::string& bus_address, const char* name, const char* path,
                              const char* xml, const GDBusInterfaceVTable* vtable, void* data) {
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return false;
  // Stored before the steps that can fail, so that the thread closes the connection after a
  // failure too.
  bus_.store(bus);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  bool ok = node != nullptr;
  for (int i = 0; ok && node->interfaces[i]; ++i) {
    // Registration returns 0 on failure, which ends the loop. The objects are exported before the
    // name is requested, so whoever sees the name finds them there.
    ok = g_dbus_connection_register_object(bus, path, node->interfaces[i], vtable, data, nullptr,
                                           nullptr) > 0;
  }
  if (node) g_dbus_node_info_unref(node);
  if (!ok) return false;
  // With flags 0 the bus puts this connection in the queue when the name is taken, instead of
  // refusing it.
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      nullptr);
  if (!owned) return false;
  guint32 answer = 0;
  g_variant_get(owned, "(u)", &answer);
  g_variant_unref(owned);
  // The owner now, or queued behind a model of the test before whose connection is still being
  // closed (the name comes once it is gone); never a name another service keeps.
  return answer == 1 || answer == 2;
}

}  // namespace morvane::desktop_test
