// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the way
// a Wayland session offers them: one portal session per process, every registered shortcut bound
// under its canonical text with that text as the preferred trigger, and the portal's Activated
// and Deactivated signals delivered as press and release. The desktop may ask the user to
// confirm or change the triggers; the program keeps hearing the shortcut under its own id.
//
// The bus work runs on the UI thread's main context. The session is asked for at opening and
// binding is asynchronous: a registration succeeds once the shortcut is recorded, and the portal
// binds the registered shortcuts when its session is there and after every change.
#pragma once

#include <memory>
#include <string>

#include "platform/global_shortcuts.h"
#include "platform/linux/gtk_thread.h"

struct _GDBusConnection;

namespace morvane::linux_os {

class PortalGlobalShortcuts final : public ShortcutRegistry {
 public:
  // Fails when the session bus has no portal with GlobalShortcuts. A session the portal
  // refuses later is logged; the shortcuts then never fire.
  static Result<std::unique_ptr<PortalGlobalShortcuts>> open(GtkUiThread& ui);
  // Closes the portal session (waits for the UI thread unless called on it).
  ~PortalGlobalShortcuts() override;

  Status register_shortcut(std::string_view text) override;
  Status unregister_shortcut(std::string_view text) override;
  Status unregister_all() override;

  struct Native;  // the bus and its subscriptions; touched only on the UI thread

 private:
  friend struct PortalSignals;
  explicit PortalGlobalShortcuts(GtkUiThread& ui);
  // On the UI thread: follows the shortcut signals and asks for a session, whose path (or ""
  // for a refusal) comes to session_answered.
  void start_session(_GDBusConnection* bus);
  void session_answered(const std::string& session);
  // Asks the portal (from any thread; bind_now on the UI thread) to bind the shortcuts
  // registered when the request runs.
  void bind();
  void bind_now();
  // The portal reported a press or release of the shortcut bound under `id`.
  void activated(const std::string& id, ShortcutState state);

  GtkUiThread& ui_;
  std::unique_ptr<Native> native_;
};

}  // namespace morvane::linux_os
