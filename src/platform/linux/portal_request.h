// What every client of the XDG desktop portal shares: the portal's bus name and object, fresh
// tokens for the request and session objects a call creates, the path the portal gives such a
// request, and its interfaces' properties. The portal answers a call through a request object's
// Response signal; a client listens on that path before it calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct _GDBusConnection;

namespace morvane::linux_os {

inline constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr int kPortalCallTimeoutMs = 5000;

// The answer codes of a request's Response signal.
inline constexpr uint32_t kPortalGranted = 0;
inline constexpr uint32_t kPortalCancelled = 1;  // the user dismissed the dialog
inline constexpr uint32_t kPortalEnded = 2;      // refused or ended some other way

// A token not used before in this process, for a handle_token or session_handle_token.
std::string next_portal_token();

// The object path of the request a call with this token makes, as the portal names it.
std::string portal_request_path(_GDBusConnection* bus, const std::string& token);

// Asks the portal to close the session at `session` (a path; "" does nothing) without waiting.
void close_portal_session(_GDBusConnection* bus, const std::string& session);

// An unsigned property of one of the portal's interfaces (its "version", say); none when the
// session bus has no portal or the portal lacks the interface.
std::optional<uint32_t> portal_uint_property(_GDBusConnection* bus, const char* interface,
                                             const char* property);

}  // namespace morvane::linux_os
