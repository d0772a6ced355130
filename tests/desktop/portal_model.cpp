/*
 * Plays the portal's side of D-Bus calls, so tests can see what a client asked for and script the
 * reply. GDBus hands each method call to one dispatcher, which derives a request path from the
 * caller's name and token, updates the model, returns that path and then emits the Response signal
 * on it; key notifications skip the request step and are answered directly. A RemoteDesktop client
 * has to create a session, select devices and start it, in that order, before its keys are
 * accepted. The mutex guards the bindings, sessions, tokens and log shared by the bus callbacks
 * and the test's own calls.
 */
#include "desktop/portal_model.h"

namespace morvane::desktop_test {

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// The handlers fetch arguments by position, so the order of the "in" arguments here must match the
// indexes used below. A method added here without its own branch in the dispatcher would be
// handled as Start.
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
    "</interface>"
    "<interface name='org.freedesktop.portal.RemoteDesktop'>"
    "<method name='CreateSession'><arg type='a{sv}' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<method name='SelectDevices'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<method name='Start'><arg type='o' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='NotifyKeyboardKeysym'><arg type='o' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='in'/></method>"
    "<property name='AvailableDeviceTypes' type='u' access='read'/>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

// The caller's part of a request or session path: its unique name without ':', dots as '_'.
std::string sender_part(const char* sender) {
  // Skips the leading ':', so ":1.42" becomes "1_42". The name must not be null or empty.
  std::string s = sender + 1;
  for (char& c : s) {
    if (c == '.') c = '_';
  }
  return s;
}

// "<portal path>/<kind>/<caller>/<token>", the path of a request or a session.
std::string object_path(const char* kind, const std::string& caller, const std::string& token) {
  // With kind "request", caller "1_42" and token "t1" this gives
  // "/org/freedesktop/portal/desktop/request/1_42/t1".
  std::string path = kPath;
  path.append("/").append(kind).append("/").append(caller).append("/").append(token);
  return path;
}

// Gives "" when the key is absent or holds another type. "&s" borrows the text from the options,
// and the returned string copies it, so the caller may release them afterwards.
std::string option(GVariant* options, const char* key) {
  const char* value = nullptr;
  return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

// A missing key and one of another type both read as 0, the same as an explicit 0.
uint32_t uint_option(GVariant* options, const char* key) {
  guint32 value = 0;
  return g_variant_lookup(options, key, "u", &value) ? value : 0;
}

// The request path named by the handle_token of the options at `index` of the parameters.
std::string request_of(GVariant* params, size_t index, const std::string& who) {
  // The child comes with its own reference, released once the path has been built from its token.
  GVariant* options = g_variant_get_child_value(params, index);
  std::string request = object_path("request", who, option(options, "handle_token"));
  g_variant_unref(options);
  return request;
}

// Works for the methods whose first argument is the session path; CreateSession has its options
// there instead.
std::string session_of(GVariant* params) {
  const char* session = nullptr;
  g_variant_get_child(params, 0, "&o", &session);
  return session;
}

}  // namespace

// Static functions match the C callback signatures GDBus expects, and friendship lets them reach
// the model's private state.
struct PortalModelCalls {
  static void call(GDBusConnection*, const char* sender, const char*, const char* interface,
                   const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                   gpointer data) {
    auto* model = static_cast<PortalModel*>(data);
    const std::string who = sender_part(sender);
    const std::string name = method;
    // This method returns no request path, so it leaves before a request or a results builder is
    // set up.
    if (name == "NotifyKeyboardKeysym") return notify(*model, params, invocation);
    std::string request;
    uint32_t code = 0;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (name == "CreateSession") {
      request = request_of(params, 0, who);
      GVariant* options = g_variant_get_child_value(params, 0);
      std::string session = object_path("session", who, option(options, "session_handle_token"));
      g_variant_unref(options);
      // Held to the end of this branch, so it is released before the reply and the signal go out.
      std::lock_guard lock(model->mu_);
      // Both interfaces have a CreateSession, so the interface name decides where the session is
      // kept. A new shortcuts session replaces the previous one, while remote sessions are kept
      // side by side by path.
      if (std::string(interface) == kShortcuts) {
        model->shortcuts_session_ = session;
      } else {
        model->remote_sessions_[session] = {};
      }
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_string(session.c_str()));
    } else if (name == "BindShortcuts") {
      request = request_of(params, 3, who);
      bind(*model, params);
    } else if (name == "SelectDevices") {
      request = request_of(params, 1, who);
      select(*model, params);
    } else {  // Start
      request = request_of(params, 2, who);
      code = start(*model, session_of(params), results);
    }
    // The reply goes out before the Response, so the caller has the request path by the time the
    // result arrives on it.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    model->respond(sender, request, code, g_variant_builder_end(&results));
  }

  // Builds the new map first and swaps it in under the lock, so a reader sees the old set or the
  // new one, not a mixture. If an id is listed twice, the later trigger wins.
  static void bind(PortalModel& model, GVariant* params) {
    GVariant* list = g_variant_get_child_value(params, 1);
    std::map<std::string, std::string> bound;
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
      const char* id = nullptr;
      GVariant* about = nullptr;
      g_variant_get_child(list, i, "(&s@a{sv})", &id, &about);
      bound[id] = option(about, "preferred_trigger");
      g_variant_unref(about);
    }
    g_variant_unref(list);
    std::lock_guard lock(model.mu_);
    model.bound_ = std::move(bound);
  }

  static void select(PortalModel& model, GVariant* params) {
    GVariant* options = g_variant_get_child_value(params, 1);
    PortalModel::Selection selection{uint_option(options, "types"),
                                     uint_option(options, "persist_mode"),
                                     option(options, "restore_token")};
    g_variant_unref(options);
    std::lock_guard lock(model.mu_);
    // Logged even when the session path is unknown; the lookup below stores the selection for
    // Start only if the session exists.
    model.log_.selections.push_back(selection);
    if (auto it = model.remote_sessions_.find(session_of(params));
        it != model.remote_sessions_.end()) {
      it->second.selection = selection;
    }
  }

  // The user's answer, or a grant without asking for a restore token handed out before.
  static uint32_t start(PortalModel& model, const std::string& path, GVariantBuilder& results) {
    std::lock_guard lock(model.mu_);
    auto it = model.remote_sessions_.find(path);
    // An unknown session ends with code 2 before a token is spent or a consent counted.
    if (it == model.remote_sessions_.end()) return 2;
    PortalModel::RemoteSession& session = it->second;
    // Erasing both checks and spends the token: 1 removed means a restored grant, while an
    // unknown, used or empty token removes 0 and leads to the consent.
    const bool restored = model.valid_tokens_.erase(session.selection.restore_token) > 0;
    uint32_t code = 0;
    if (!restored) {
      ++model.log_.consents_asked;
      code = model.consent_;
    }
    // A refused session stays unstarted, with no devices or token in its results, so its keys are
    // rejected later.
    if (code != 0) return code;
    session.started = true;
    g_variant_builder_add(&results, "{sv}", "devices",
                          g_variant_new_uint32(session.selection.types));
    if (session.selection.persist_mode == 2) {
      // Numbered from the log, which keeps spent tokens too, so names don't repeat: the first is
      // "grant-1", and the one issued after it has been used is "grant-2".
      std::string token = "grant-" + std::to_string(model.log_.tokens_given.size() + 1);
      model.valid_tokens_.insert(token);
      model.log_.tokens_given.push_back(token);
      g_variant_builder_add(&results, "{sv}", "restore_token", g_variant_new_string(token.c_str()));
    }
    return 0;
  }

  static void notify(PortalModel& model, GVariant* params, GDBusMethodInvocation* invocation) {
    gint32 keysym = 0;
    guint32 state = 0;
    g_variant_get_child(params, 2, "i", &keysym);
    g_variant_get_child(params, 3, "u", &state);
    {
      std::lock_guard lock(model.mu_);
      auto it = model.remote_sessions_.find(session_of(params));
      if (it != model.remote_sessions_.end() && it->second.started) {
        // Recorded before the reply, so a test that has waited for the reply finds the key in the
        // log.
        model.log_.keys.push_back({keysym, state});
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
      }
    }
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.AccessDenied", "no started session");
  }

  static GVariant* property(GDBusConnection*, const char*, const char*, const char* interface,
                            const char* property, GError**, gpointer) {
    // A bit mask: keyboard (1) plus pointer (2).
    if (std::string(property) == "AvailableDeviceTypes") return g_variant_new_uint32(3);
    return g_variant_new_uint32(std::string(interface) == kShortcuts ? 1 : 2);
  }
};

Status PortalModel::start(const std::string& bus_address) {
  // The null entry is the property setter, not needed because the declared properties are
  // read-only.
  static const GDBusInterfaceVTable vtable = {
      PortalModelCalls::call, PortalModelCalls::property, nullptr, {}};
  return service_.start(bus_address, "org.freedesktop.portal.Desktop", kPath, kPortalXml, &vtable,
                        this);
}

std::map<std::string, std::string> PortalModel::bound() const {
  std::lock_guard lock(mu_);
  return bound_;
}

// Call it after a GlobalShortcuts session has been created, since the signal carries that
// session's path. The id is sent as given, without a check against the bound ones. The lock covers
// just the copy of the path, not the emission.
void PortalModel::press(const std::string& id, bool down) {
  std::string session;
  {
    std::lock_guard lock(mu_);
    session = shortcuts_session_;
  }
  g_dbus_connection_emit_signal(
      service_.bus(), nullptr, kPath, kShortcuts, down ? "Activated" : "Deactivated",
      g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), guint64{0},
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr);
}

void PortalModel::answer_consent(uint32_t code) {
  std::lock_guard lock(mu_);
  // Stays in force for later Start calls until changed; a Start with a valid restore token doesn't
  // consult it.
  consent_ = code;
}

PortalModel::RemoteDesktopLog PortalModel::remote_desktop() const {
  std::lock_guard lock(mu_);
  // Returns a copy, so the test can examine it while further calls extend the log.
  return log_;
}

void PortalModel::respond(const std::string& caller, const std::string& request, uint32_t code,
                          GVariant* results) {
  // Naming the caller as destination sends the signal to that client instead of broadcasting it.
  // The message takes over the floating results, so they are not released here.
  g_dbus_connection_emit_signal(service_.bus(), caller.c_str(), request.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", code, results), nullptr);
}

}  // namespace morvane::desktop_test
