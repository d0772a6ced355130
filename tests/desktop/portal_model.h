// A model of the desktop portal on the session bus, as xdg-desktop-portal answers: a call that
// creates a session or asks the user returns a request object whose Response signal carries the
// result.
//
// GlobalShortcuts: it keeps what was bound, and sends Activated and Deactivated on the test's
// word. RemoteDesktop (keyboard and pointer): Start asks the user, whose answer the test scripts,
// unless the session was selected with a restore token the model handed out before; a granted
// session with persist_mode 2 gets a new token (each token serves once). It keeps the keysyms
// sent through a started session.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "desktop/bus_service.h"
#include "util/result.h"

namespace morvane::desktop_test {

class PortalModel {
 public:
  Status start(const std::string& bus_address);

  // --- GlobalShortcuts
  // The shortcuts of the last BindShortcuts: id -> preferred trigger.
  std::map<std::string, std::string> bound() const;
  // The portal reports the shortcut bound under `id` pressed (Activated) or released.
  void press(const std::string& id, bool down);

  // --- RemoteDesktop
  // The user's answer to the consent dialog: a Response code (0 granted, 1 cancelled, 2 refused).
  void answer_consent(uint32_t code);
  struct Selection {
    uint32_t types = 0;
    uint32_t persist_mode = 0;
    std::string restore_token;  // "" when none was sent
  };
  struct Key {
    int32_t keysym;
    uint32_t state;
    bool operator==(const Key&) const = default;
  };
  struct RemoteDesktopLog {
    int consents_asked = 0;             // Start calls that showed the user the dialog
    std::vector<Selection> selections;  // every SelectDevices, in order
    std::vector<Key> keys;              // keysyms sent through a started session
    std::vector<std::string> tokens_given;
  };
  RemoteDesktopLog remote_desktop() const;

 private:
  friend struct PortalModelCalls;
  struct RemoteSession {
    Selection selection;
    bool started = false;
  };
  // Answers a request on its object path, sent to the caller.
  void respond(const std::string& caller, const std::string& request, uint32_t code,
               GVariant* results);

  mutable std::mutex mu_;
  std::map<std::string, std::string> bound_;
  std::string shortcuts_session_;
  uint32_t consent_ = 0;
  std::map<std::string, RemoteSession> remote_sessions_;  // by session path
  std::set<std::string> valid_tokens_;
  RemoteDesktopLog log_;
  BusService service_;  // last: it stops answering before the rest goes
};

}  // namespace morvane::desktop_test
