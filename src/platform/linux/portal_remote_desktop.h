// Keyboard input through the desktop portal's RemoteDesktop interface
// (org.freedesktop.portal.RemoteDesktop), the way a Wayland desktop without a virtual-keyboard
// protocol lets a program type into other programs. The first key asks for a session: the
// portal shows the user its consent dialog once, and the restore token it hands back is kept in
// a file of the program's data folder (owner-only) so later runs start without asking. Each key
// goes out as a keysym (a typed character as its keysym, Ctrl+V as Control and v).
//
// A refused or cancelled consent is an error, and so is every later call of this run: the
// program does not ask again at every dictation. A session the desktop closes is asked for again
// at the next key.
//
// The bus work runs on the UI thread's main context; send_keys waits for it with deadlines and
// must not be called on the UI thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/keyboard_input.h"
#include "platform/linux/gtk_thread.h"

struct _GVariant;

namespace morvane::linux_os {

// The restore token's file in the program's data folder.
inline constexpr const char* kRemoteDesktopTokenFile = "remote-desktop-token";

struct PortalRemoteDesktopParams {
  std::filesystem::path token_file;  // the restore token between runs
  // How long a key waits for the session's start, which may wait for the user's answer.
  std::chrono::milliseconds start_wait{60000};
  // How long a batch of keys waits for the portal's replies.
  std::chrono::milliseconds send_wait{5000};
};
PortalRemoteDesktopParams portal_remote_desktop_default_params(std::filesystem::path token_file);

class PortalRemoteDesktop final : public KeyboardInput {
 public:
  // Fails when the session bus has no portal whose RemoteDesktop offers a keyboard. Asks for
  // nothing yet.
  static Result<std::unique_ptr<PortalRemoteDesktop>> open(GtkUiThread& ui,
                                                           PortalRemoteDesktopParams params);
  // Closes the portal session (waits for the UI thread unless called on it).
  ~PortalRemoteDesktop() override;
  PortalRemoteDesktop(const PortalRemoteDesktop&) = delete;
  PortalRemoteDesktop& operator=(const PortalRemoteDesktop&) = delete;

  Status send_keys(const std::vector<KeyEvent>& events) override;
  // The portal does not tell which keys are held: always false.
  bool modifiers_down() override { return false; }

  struct Native;  // the bus, the session and the requests under way; only on the UI thread

 private:
  friend struct RemoteDesktopCalls;
  enum class Phase { Idle, Starting, Ready, Refused };

  PortalRemoteDesktop(GtkUiThread& ui, PortalRemoteDesktopParams params);
  // The session's path once it runs; starts it when none runs or is starting.
  Result<std::string> ready_session();

  // On the UI thread: the three steps of a session's start, each answered through its request.
  void create_session();
  void select_devices();
  void start();
  // The start ended: Ready, Refused, or Idle after a failure (`why` is logged).
  void finish(Phase phase, const std::string& why = {});
  // Calls `method` of the interface with `params` whose options carry `token`; the request's
  // answer (code, results) goes to `answered`.
  void request(const char* method, _GVariant* params, const std::string& token,
               void (PortalRemoteDesktop::*answered)(uint32_t, _GVariant*));
  void session_created(uint32_t code, _GVariant* results);
  void devices_selected(uint32_t code, _GVariant* results);
  void started(uint32_t code, _GVariant* results);
  void session_closed();

  std::string load_token() const;
  void store_token(const std::string& token) const;

  GtkUiThread& ui_;
  PortalRemoteDesktopParams params_;
  std::unique_ptr<Native> native_;

  std::mutex mu_;  // guards the phase and the session's path; never held across a bus call
  std::condition_variable changed_;
  Phase phase_ = Phase::Idle;
  std::string session_;
  std::string failure_;  // why the last start failed
};

}  // namespace morvane::linux_os
