// One connection to the PulseAudio sound server, shared by the capture, the output volume and
// the sound player. It owns a threaded main loop (its thread starts with the connection and is
// joined when the connection goes) and connects the context lazily, again after the server
// went away. The server is never started on the program's behalf.
//
// Locking: every call into libpulse happens with the loop lock held (PulseLock); the loop
// thread holds it while it runs callbacks. Waits give the lock up while they wait and end
// after a time limit, so a server that does not answer never hangs a caller.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "util/result.h"

namespace morvane::linux_os {

inline constexpr std::chrono::milliseconds kPulseTimeout{3000};

class PulseConnection {
 public:
  // `server` empty: libpulse's own choice ($PULSE_SERVER, then the user's runtime folder).
  PulseConnection(std::string client_name, std::string server);
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  pa_threaded_mainloop* loop() const { return loop_; }

  // The ready context; connects first when there is none or the last one failed. Call it
  // with the loop lock held.
  Result<pa_context*> context();
  // Waits (lock held, released while waiting) until `done` or the time limit; true when done.
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = kPulseTimeout);
  // Waits for an operation to end, cancels it at the time limit, and releases it. True when it
  // completed.
  bool finish(pa_operation* op);
  // The text of the context's last error.
  std::string last_error() const;
  // Wakes every wait; libpulse callbacks call it through `signal_callback`.
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }

 private:
  std::string client_name_;
  std::string server_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

// Holds the loop lock for its lifetime; does nothing on the loop thread itself, which holds it.
class PulseLock {
 public:
  explicit PulseLock(pa_threaded_mainloop* loop);
  ~PulseLock();
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
  bool held_;
};

// Reads the default sink and source names; fails when the server cannot be asked.
struct PulseDefaults {
  std::string sink;
  std::string source;
};
Result<PulseDefaults> pulse_defaults(PulseConnection& pulse);

}  // namespace morvane::linux_os
