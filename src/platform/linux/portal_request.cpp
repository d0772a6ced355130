/*
 * Helpers for talking to the desktop portal over D-Bus: unique request tokens, the object path
 * where a request's answer will appear, closing a session and reading a numeric property. A caller
 * makes a token, derives the path from it and subscribes there before sending the request with
 * that token.
 */
#include "platform/linux/portal_request.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>

namespace morvane::linux_os {

std::string next_portal_token() {
  // Atomic, so that calls from several threads never share a number; the process id keeps tokens
  // of different processes apart.
  static std::atomic<unsigned> count{0};
  return "morvane_" + std::to_string(getpid()) + "_" + std::to_string(++count);
}

std::string portal_request_path(GDBusConnection* bus, const std::string& token) {
  std::string path = kPortalObjectPath;
  path += "/request/";
  // A unique name ":1.42" becomes "1_42", so with the token "morvane_100_1" the path ends in
  // "/request/1_42/morvane_100_1".
  for (const char* c = g_dbus_connection_get_unique_name(bus) + 1; *c; ++c) {  // without ':'
    path += *c == '.' ? '_' : *c;
  }
  path += '/';
  path += token;
  return path;
}

void close_portal_session(GDBusConnection* bus, const std::string& session) {
  if (session.empty()) return;
  // Sent without waiting for a reply: there is no callback, and a failure goes unnoticed.
  g_dbus_connection_call(bus, kPortalBusName, session.c_str(), "org.freedesktop.portal.Session",
                         "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kPortalCallTimeoutMs,
                         nullptr, nullptr, nullptr);
}

// Blocks the calling thread until the reply or the timeout. A failed call and a property of
// another type both give nullopt.
std::optional<uint32_t> portal_uint_property(GDBusConnection* bus, const char* interface,
                                             const char* property) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortalBusName, kPortalObjectPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kPortalCallTimeoutMs, nullptr, nullptr);
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<uint32_t> out;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return out;
}

}  // namespace morvane::linux_os
