#include "desktop/portal_model.h"

namespace morvane::desktop_test {

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";

constexpr const char* kPortalXml =
    "<node><interface name='org.freedesktop.portal.GlobalShortcuts'>"
    "<method name='CreateSession'><arg type='a{sv}' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<method name='BindShortcuts'><arg type='o' direction='in'/>"
    "<arg type='a(sa{sv})' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<signal name='Activated'><arg type='o'/><arg type='s'/><arg type='t'/>"
    "<arg type='a{sv}'/></signal>"
    "<signal name='Deactivated'><arg type='o'/><arg type='s'/><arg type='t'/>"
    "<arg type='a{sv}'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

// The caller's part of a request or session path: its unique name without ':', dots as '_'.
std::string sender_part(const char* sender) {
  std::string s = sender + 1;
  for (char& c : s) {
    if (c == '.') c = '_';
  }
  return s;
}

// "<portal path>/<kind>/<caller>/<token>", the path of a request or a session.
std::string object_path(const char* kind, const std::string& caller, const std::string& token) {
  std::string path = kPath;
  path.append("/").append(kind).append("/").append(caller).append("/").append(token);
  return path;
}

std::string option(GVariant* options, const char* key) {
  const char* value = nullptr;
  return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

}  // namespace

struct PortalModelCalls {
  static void call(GDBusConnection*, const char* sender, const char*, const char*,
                   const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                   gpointer data) {
    auto* model = static_cast<PortalModel*>(data);
    const std::string who = sender_part(sender);
    std::string request;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (std::string(method) == "CreateSession") {
      GVariant* options = g_variant_get_child_value(params, 0);
      request = object_path("request", who, option(options, "handle_token"));
      std::string session = object_path("session", who, option(options, "session_handle_token"));
      g_variant_unref(options);
      {
        std::lock_guard lock(model->mu_);
        model->session_ = session;
      }
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_string(session.c_str()));
    } else {
      GVariant* list = g_variant_get_child_value(params, 1);
      GVariant* options = g_variant_get_child_value(params, 3);
      request = object_path("request", who, option(options, "handle_token"));
      std::map<std::string, std::string> bound;
      for (gsize i = 0; i < g_variant_n_children(list); ++i) {
        const char* id = nullptr;
        GVariant* about = nullptr;
        g_variant_get_child(list, i, "(&s@a{sv})", &id, &about);
        bound[id] = option(about, "preferred_trigger");
        g_variant_unref(about);
      }
      g_variant_unref(options);
      g_variant_unref(list);
      std::lock_guard lock(model->mu_);
      model->bound_ = std::move(bound);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    model->respond(sender, request, g_variant_builder_end(&results));
  }
};

PortalModel::~PortalModel() {
  if (!thread_.joinable()) return;
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

Status PortalModel::start(const std::string& bus_address) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<bool> ready;
  auto served = ready.get_future();
  thread_ = std::thread([this, bus_address, &ready] { serve(bus_address, ready); });
  if (!served.get()) return err("the portal model did not start");
  return {};
}

std::map<std::string, std::string> PortalModel::bound() const {
  std::lock_guard lock(mu_);
  return bound_;
}

void PortalModel::press(const std::string& id, bool down) {
  std::string session;
  {
    std::lock_guard lock(mu_);
    session = session_;
  }
  g_dbus_connection_emit_signal(
      bus_, nullptr, kPath, "org.freedesktop.portal.GlobalShortcuts",
      down ? "Activated" : "Deactivated",
      g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), guint64{0},
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr);
}

void PortalModel::respond(const std::string& caller, const std::string& request,
                          GVariant* results) {
  g_dbus_connection_emit_signal(bus_, caller.c_str(), request.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", 0u, results), nullptr);
}

void PortalModel::serve(const std::string& bus_address, std::promise<bool>& ready) {
  g_main_context_push_thread_default(context_);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(kPortalXml, nullptr) : nullptr;
  static const GDBusInterfaceVTable vtable = {
      PortalModelCalls::call,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
         gpointer) -> GVariant* { return g_variant_new_uint32(1); },
      nullptr,
      {}};
  bool ok = node && g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable,
                                                      this, nullptr, nullptr) > 0;
  if (ok) {
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ok = owned != nullptr;
    if (owned) g_variant_unref(owned);
  }
  bus_ = bus;
  ready.set_value(ok);
  if (ok) g_main_loop_run(loop_);
  if (node) g_dbus_node_info_unref(node);
  if (bus) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_main_context_pop_thread_default(context_);
}

}  // namespace morvane::desktop_test
