/*
 * Types into other programs by sending keysyms over D-Bus to the desktop portal. The first
 * send_keys moves the phase from Idle to Starting and posts a chain to the UI thread:
 * CreateSession, SelectDevices, Start, each step begun by the answer to the one before. finish()
 * ends the chain, publishes the phase and session path under mu_ and wakes the waiting callers.
 * Keys are then posted to the UI thread too, and a shared Batch counts the replies. Native belongs
 * to the UI thread and needs no lock; phase_, session_ and failure_ are what the threads share.
 */
#include "platform/linux/portal_remote_desktop.h"

#include <gio/gio.h>

#include <map>
#include <vector>

#include "platform/linux/key_names.h"
#include "platform/linux/portal_request.h"
#include "util/files.h"
#include "util/log.h"

namespace morvane::linux_os {

namespace {

constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
// One bit of the portal's device mask, so it is tested with & against both the offered and the
// granted devices.
constexpr uint32_t kKeyboardDevice = 1;
// The grant lasts until the user revokes it; the portal then hands out a restore token.
constexpr uint32_t kPersistUntilRevoked = 2;
constexpr size_t kTokenLimit = 4096;
constexpr const char* kRefusedText = "typing into other programs was not allowed";

using Answer = void (PortalRemoteDesktop::*)(uint32_t, GVariant*);

// The replies to one send_keys call, counted on the UI thread and waited for by the caller.
struct Batch {
  std::mutex mu;
  std::condition_variable done;
  size_t expected = 0;
  size_t answered = 0;
  size_t delivered = 0;
  std::string error;  // the first failure

  // Failures count as answered too, or one bad key would keep the caller waiting until its
  // deadline. With 4 keys and one failure, answered ends at 4 and delivered at 3, and error holds
  // that failure's text.
  void reply(const GError* failure) {
    std::lock_guard lock(mu);
    ++answered;
    if (!failure) ++delivered;
    if (failure && error.empty()) error = failure->message;
    if (answered == expected) done.notify_all();
  }
};

struct KeysymEvent {
  int32_t keysym;
  uint32_t state;  // 1 pressed, 0 released
};

// The events as keysyms; an event without one is left out.
std::vector<KeysymEvent> keysym_events(const std::vector<KeyEvent>& events) {
  std::vector<KeysymEvent> out;
  for (const KeyEvent& e : events) {
    // A character takes precedence over the virtual key. A keysym of 0 means there is none, and
    // dropping it here keeps the batch's expected count equal to the calls really made.
    const uint32_t sym = e.text != 0 ? keysym_of_character(e.text) : keysym_of_virtual_key(e.key);
    if (sym != 0) out.push_back({static_cast<int32_t>(sym), e.down ? 1u : 0u});
  }
  return out;
}

// The token must be the same one that is passed to request(), because the path on which the answer
// is awaited is built from it. Callers add their own options before the builder goes into
// g_variant_new.
GVariantBuilder token_options(const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  return options;
}

}  // namespace

struct PortalRemoteDesktop::Native {
  // Stops following the session and asks the portal to close it.
  void close_session() {
    if (closed) g_dbus_connection_signal_unsubscribe(bus, closed);
    // With the id at 0 and the session empty, a second call does nothing.
    closed = 0;
    close_portal_session(bus, session);
    session.clear();
  }

  GDBusConnection* bus = nullptr;
  GCancellable* cancel = nullptr;  // every call, cancelled when the object goes
  std::string session;             // the session's path while one is open
  guint closed = 0;                // the session's Closed signal
  struct Pending {
    guint subscription;
    Answer answered;
  };
  // An entry lives from request() until the Response signal or a failure of the call itself,
  // whichever comes first, and whoever removes it also unsubscribes.
  std::map<std::string, Pending> pending;  // by request path
};

// The bus callbacks, on the UI thread.
struct RemoteDesktopCalls {
  static void response(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                       const gchar*, GVariant* params, gpointer data) {
    auto* self = static_cast<PortalRemoteDesktop*>(data);
    auto& pending = self->native_->pending;
    auto it = pending.find(path);
    if (it == pending.end()) return;
    // A copy, since the entry is erased before the handler runs. The handler may itself call
    // request() and add the next step's entry.
    const PortalRemoteDesktop::Native::Pending request = it->second;
    pending.erase(it);
    g_dbus_connection_signal_unsubscribe(self->native_->bus, request.subscription);
    guint32 code = kPortalEnded;
    GVariant* results = nullptr;
    // This takes a reference on results, dropped after the handler returns. Strings that a handler
    // borrows from it with "&s" end then too, so handlers must copy what they keep.
    g_variant_get(params, "(u@a{sv})", &code, &results);
    (self->*request.answered)(code, results);
    if (results) g_variant_unref(results);
  }

  // A request call's own reply: only a failure matters (the answer comes as Response).
  struct Call {
    PortalRemoteDesktop* self;
    std::string path;
  };
  // Owns its Call and frees it on each path. When the call was cancelled, call->self may already
  // be destroyed and must not be touched.
  static void request_called(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply) g_variant_unref(reply);
    if (!error) return;
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {  // else the object is gone
      auto& pending = call->self->native_->pending;
      if (auto it = pending.find(call->path); it != pending.end()) {
        g_dbus_connection_signal_unsubscribe(G_DBUS_CONNECTION(bus), it->second.subscription);
        pending.erase(it);
      }
      // Idle rather than Refused: the call failed without an answer from the user, so the next key
      // may try again.
      call->self->finish(PortalRemoteDesktop::Phase::Idle, error->message);
    }
    g_error_free(error);
  }

  // Touches the batch but not the PortalRemoteDesktop, so it also works after cancellation. Its
  // own shared_ptr keeps the batch alive when send_keys has already given up waiting.
  static void key_sent(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Batch>> batch(static_cast<std::shared_ptr<Batch>*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply) g_variant_unref(reply);
    (*batch)->reply(error);
    if (error) g_error_free(error);
  }

  static void closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant*, gpointer data) {
    static_cast<PortalRemoteDesktop*>(data)->session_closed();
  }
};

PortalRemoteDesktopParams portal_remote_desktop_default_params(std::filesystem::path token_file) {
  PortalRemoteDesktopParams params;
  params.token_file = std::move(token_file);
  return params;
}

PortalRemoteDesktop::PortalRemoteDesktop(GtkUiThread& ui, PortalRemoteDesktopParams params)
    : ui_(ui), params_(std::move(params)), native_(std::make_unique<Native>()) {}

Result<std::unique_ptr<PortalRemoteDesktop>> PortalRemoteDesktop::open(
    GtkUiThread& ui, PortalRemoteDesktopParams params) {
  // This reference is handed to native_ on success and dropped by the destructor; the failure path
  // below must release it itself.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return err("no session bus");
  const std::optional<uint32_t> devices =
      portal_uint_property(bus, kRemoteDesktop, "AvailableDeviceTypes");
  if (!devices || (*devices & kKeyboardDevice) == 0) {
    g_object_unref(bus);
    return err("the desktop portal has no RemoteDesktop keyboard");
  }
  std::unique_ptr<PortalRemoteDesktop> self(new PortalRemoteDesktop(ui, std::move(params)));
  self->native_->bus = bus;
  self->native_->cancel = g_cancellable_new();
  return self;
}

PortalRemoteDesktop::~PortalRemoteDesktop() {
  auto release = [this] {
    Native& n = *native_;
    // Cancelling comes first, so that calls still under way end as cancelled and their callbacks
    // leave this object alone.
    g_cancellable_cancel(n.cancel);
    g_object_unref(n.cancel);
    for (auto& [path, request] : n.pending) {
      g_dbus_connection_signal_unsubscribe(n.bus, request.subscription);
    }
    n.close_session();
    // The Close call is only queued, and without a flush it might not be sent before the
    // connection is released. It is made without the cancellable, so the cancel above does not
    // stop it.
    g_dbus_connection_flush_sync(n.bus, nullptr, nullptr);
    g_object_unref(n.bus);
    n = Native{};
  };
  // Native is used on the UI thread only, and waiting here keeps the members alive until the
  // release is done.
  ui_.run_and_wait(release);
}

Result<std::string> PortalRemoteDesktop::ready_session() {
  std::unique_lock lock(mu_);
  // Only the caller that finds Idle begins a start. Others that arrive meanwhile see Starting and
  // wait for the same result, so one consent dialog serves them all.
  if (phase_ == Phase::Idle) {
    phase_ = Phase::Starting;
    // finish() needs this mutex on the UI thread, so it is not held while the work is posted.
    lock.unlock();
    ui_.post([this] { create_session(); });
    lock.lock();
  }
  // After a timeout the phase stays Starting: the user may still answer, and a later key waits for
  // that same start instead of asking again.
  if (!changed_.wait_for(lock, params_.start_wait, [this] { return phase_ != Phase::Starting; })) {
    return err("the desktop did not answer the request to type in time");
  }
  if (phase_ == Phase::Ready) return session_;
  if (phase_ == Phase::Refused) return err(kRefusedText);
  return err("the desktop portal's remote desktop session did not start: " + failure_);
}

Status PortalRemoteDesktop::send_keys(const std::vector<KeyEvent>& events) {
  // The replies are handled on the UI thread, so waiting for them there would block the very work
  // being waited for.
  if (ui_.on_ui_thread()) return err("keys through the portal are not sent from the UI thread");
  const std::vector<KeysymEvent> keys = keysym_events(events);
  // Nothing to type is a success and must not bring up the consent dialog.
  if (keys.empty()) return {};
  Result<std::string> session = ready_session();
  if (!session) return err(session.error());
  auto batch = std::make_shared<Batch>();
  // Set before the work is posted, as reply() compares against it from the first answer on.
  batch->expected = keys.size();
  // Everything but this is captured by value, because send_keys may time out and return before the
  // keys are posted to the bus.
  ui_.post([this, keys, batch, path = *session] {
    Native& n = *native_;
    for (const KeysymEvent& key : keys) {
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      // Calls on one connection arrive in order, so the keys do too.
      g_dbus_connection_call(
          n.bus, kPortalBusName, kPortalObjectPath, kRemoteDesktop, "NotifyKeyboardKeysym",
          g_variant_new("(oa{sv}iu)", path.c_str(), &options, key.keysym, key.state), nullptr,
          G_DBUS_CALL_FLAGS_NONE, kPortalCallTimeoutMs, n.cancel, RemoteDesktopCalls::key_sent,
          new std::shared_ptr<Batch>(batch));
    }
  });
  std::unique_lock lock(batch->mu);
  if (!batch->done.wait_for(lock, params_.send_wait,
                            [&] { return batch->answered == batch->expected; })) {
    return err("the desktop portal did not take the keys in time");
  }
  // An error only when no key got through. If some did, the call succeeds and the first failure is
  // logged; reporting an error then could lead a caller to type the text twice.
  if (batch->delivered == 0) return err("the desktop portal took no key: " + batch->error);
  if (!batch->error.empty()) log_line("keyboard: the portal dropped a key: " + batch->error);
  return {};
}

void PortalRemoteDesktop::request(const char* method, GVariant* params, const std::string& token,
                                  Answer answered) {
  Native& n = *native_;
  // The answer comes as a signal of the request object; listen before asking.
  const std::string path = portal_request_path(n.bus, token);
  const guint subscription = g_dbus_connection_signal_subscribe(
      n.bus, kPortalBusName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, RemoteDesktopCalls::response, this, nullptr);
  // Stored before the call is made, so that both response() and request_called() can find the
  // entry by its path.
  n.pending[path] = {subscription, answered};
  g_dbus_connection_call(n.bus, kPortalBusName, kPortalObjectPath, kRemoteDesktop, method, params,
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kPortalCallTimeoutMs,
                         n.cancel, RemoteDesktopCalls::request_called,
                         new RemoteDesktopCalls::Call{this, path});
}

void PortalRemoteDesktop::create_session() {
  const std::string token = next_portal_token();
  GVariantBuilder options = token_options(token);
  // A second token, separate from the first: the one names the request object, the other the
  // session that the request creates.
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(next_portal_token().c_str()));
  request("CreateSession", g_variant_new("(a{sv})", &options), token,
          &PortalRemoteDesktop::session_created);
}

void PortalRemoteDesktop::session_created(uint32_t code, GVariant* results) {
  const char* handle = nullptr;
  if (code != kPortalGranted || !results ||
      !g_variant_lookup(results, "session_handle", "&s", &handle)) {
    // Refused is kept for the rest of the run, so an answer without a session handle also stops
    // later attempts.
    return finish(Phase::Refused, "no session");
  }
  Native& n = *native_;
  // Copies the handle, which points into results and is gone once response() releases them.
  n.session = handle;
  n.closed = g_dbus_connection_signal_subscribe(
      n.bus, kPortalBusName, "org.freedesktop.portal.Session", "Closed", handle, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, RemoteDesktopCalls::closed, this, nullptr);
  select_devices();
}

void PortalRemoteDesktop::select_devices() {
  const std::string token = next_portal_token();
  GVariantBuilder options = token_options(token);
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kKeyboardDevice));
  g_variant_builder_add(&options, "{sv}", "persist_mode",
                        g_variant_new_uint32(kPersistUntilRevoked));
  // Without a stored token the option is left out altogether and the portal treats this as a new
  // request for consent.
  if (std::string restore = load_token(); !restore.empty()) {
    g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(restore.c_str()));
  }
  request("SelectDevices", g_variant_new("(oa{sv})", native_->session.c_str(), &options), token,
          &PortalRemoteDesktop::devices_selected);
}

void PortalRemoteDesktop::devices_selected(uint32_t code, GVariant*) {
  if (code != kPortalGranted) return finish(Phase::Refused, "the keyboard was not granted");
  start();
}

void PortalRemoteDesktop::start() {
  const std::string token = next_portal_token();
  GVariantBuilder options = token_options(token);
  request("Start", g_variant_new("(osa{sv})", native_->session.c_str(), "", &options), token,
          &PortalRemoteDesktop::started);
}

void PortalRemoteDesktop::started(uint32_t code, GVariant* results) {
  if (code != kPortalGranted) {
    return finish(Phase::Refused, code == kPortalCancelled ? "cancelled" : "refused");
  }
  // Starts as the keyboard, so an answer that leaves out "devices" counts as granting it; an
  // answer that names devices without the keyboard is refused below.
  guint32 devices = kKeyboardDevice;
  const char* restore = nullptr;
  if (results) {
    g_variant_lookup(results, "devices", "u", &devices);
    // Each start may bring a new token, which replaces the stored one for the next run.
    if (g_variant_lookup(results, "restore_token", "&s", &restore)) store_token(restore);
  }
  if ((devices & kKeyboardDevice) == 0) return finish(Phase::Refused, "no keyboard granted");
  finish(Phase::Ready);
}

void PortalRemoteDesktop::finish(Phase phase, const std::string& why) {
  Native& n = *native_;
  if (phase != Phase::Ready) {
    log_line("keyboard: the portal's remote desktop session did not start (" + why + ")");
    // Clears n.session before it is copied to session_ below, so a failed start publishes an empty
    // path. The bus work is done before mu_ is taken.
    n.close_session();
  } else {
    log_line("keyboard: typing through the desktop portal");
  }
  std::lock_guard lock(mu_);
  // A refusal stands for the rest of the run.
  if (phase_ != Phase::Refused) phase_ = phase;
  session_ = n.session;
  failure_ = why;
  // All waiters are woken, since several threads may be waiting in ready_session for this one
  // start.
  changed_.notify_all();
}

// Unlike close_session, this sends no Close, because the portal has already ended the session.
// Going from Ready back to Idle makes the next send_keys start a new one.
void PortalRemoteDesktop::session_closed() {
  Native& n = *native_;
  g_dbus_connection_signal_unsubscribe(n.bus, n.closed);
  n.closed = 0;
  n.session.clear();
  log_line("keyboard: the desktop closed the remote desktop session");
  std::lock_guard lock(mu_);
  if (phase_ == Phase::Ready) phase_ = Phase::Idle;
  session_.clear();
}

// The token is a grant to type, kept where only the user can read it; never logged.
std::string PortalRemoteDesktop::load_token() const {
  Result<std::string> bytes = read_file_bytes(params_.token_file, kTokenLimit);
  // An unreadable or absent file gives an empty token, which select_devices takes as having none.
  if (!bytes) return "";
  std::string token = *bytes;
  while (!token.empty() && (token.back() == '\n' || token.back() == ' ')) token.pop_back();
  // A D-Bus string must be UTF-8 without NUL; anything else is not a token the portal gave.
  if (token.find('\0') != std::string::npos ||
      !g_utf8_validate(token.data(), static_cast<gssize>(token.size()), nullptr)) {
    return "";
  }
  return token;
}

void PortalRemoteDesktop::store_token(const std::string& token) const {
  // An empty path turns storing off.
  if (params_.token_file.empty()) return;
  Status written = write_file_atomic(params_.token_file, token);
  std::error_code ec;
  if (written) {
    std::filesystem::permissions(
        params_.token_file,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  }
  // Only logged, as the session now starting does not depend on the file; a later run may have to
  // ask the user again.
  if (!written || ec) log_line("keyboard: the portal's restore token was not kept");
}

}  // namespace morvane::linux_os
