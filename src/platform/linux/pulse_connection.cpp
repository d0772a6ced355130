/*
 * Turns libpulse's asynchronous calls into blocking ones with a time limit. Callbacks on the loop
 * thread only record a result and signal; the waiting thread wakes in wait and tests its condition
 * again. context and finish both rest on wait, and pulse_defaults shows the usual order: get the
 * context, start an operation, finish it.
 */
#include "platform/linux/pulse_connection.h"

namespace morvane::linux_os {

namespace {

void signal_loop(void* userdata) {
  static_cast<PulseConnection*>(userdata)->signal();
}

void on_context_state(pa_context*, void* userdata) {
  signal_loop(userdata);
}

void on_operation_state(pa_operation*, void* userdata) {
  signal_loop(userdata);
}

bool context_dead(pa_context* c) {
  const pa_context_state_t s = pa_context_get_state(c);
  return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

// Lives on the stack of wait, which frees the timer before it returns, so the callback cannot meet
// a dead one. The loop lock guards the flag.
struct Deadline {
  PulseConnection* pulse;
  bool expired = false;
};

void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* d = static_cast<Deadline*>(userdata);
  d->expired = true;
  d->pulse->signal();
}

}  // namespace

PulseConnection::PulseConnection(std::string client_name, std::string server)
    : client_name_(std::move(client_name)), server_(std::move(server)) {
  loop_ = pa_threaded_mainloop_new();
  if (loop_) pa_threaded_mainloop_start(loop_);
}

PulseConnection::~PulseConnection() {
  if (!loop_) return;
  {
    // The lock must be given up before the stop below, which joins the loop thread; that thread
    // needs the lock to finish. The state callback goes first so that disconnecting does not call
    // back into this object.
    PulseLock lock(loop_);
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

Result<pa_context*> PulseConnection::context() {
  if (!loop_) return err("PulseAudio: no main loop");
  // A context that failed or ended cannot be connected again, so it is replaced by a new one.
  if (context_ && context_dead(context_)) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  if (!context_) {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), client_name_.c_str());
    if (!context_) return err("PulseAudio: cannot create a context");
    pa_context_set_state_callback(context_, on_context_state, this);
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return err("PulseAudio: " + last_error());
    }
  }
  // A dead context ends the wait too, so a refused connection is reported at once instead of after
  // 3000 ms. After a timeout the context is kept, and the next call goes on waiting for it.
  const bool settled = wait([this] {
    return pa_context_get_state(context_) == PA_CONTEXT_READY || context_dead(context_);
  });
  if (pa_context_get_state(context_) == PA_CONTEXT_READY) return context_;
  return err("PulseAudio: " + (settled ? last_error() : std::string("the server does not answer")));
}

bool PulseConnection::wait(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (done()) return true;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  Deadline deadline{this};
  struct timeval at;
  pa_gettimeofday(&at);
  // The timer counts in microseconds: 3000 ms becomes 3,000,000.
  pa_timeval_add(&at, static_cast<pa_usec_t>(limit.count()) * PA_USEC_PER_MSEC);
  pa_time_event* timer = api->time_new(api, &at, on_deadline, &deadline);
  while (!done() && !deadline.expired) pa_threaded_mainloop_wait(loop_);
  api->time_free(timer);
  // Tested once more, so a condition met just as the timer fires still counts as done.
  return done();
}

bool PulseConnection::finish(pa_operation* op) {
  if (!op) return false;
  pa_operation_set_state_callback(op, on_operation_state, this);
  const bool ended = wait([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
  // Without the cancel, a late callback could write to data on the stack of a caller that has
  // already returned, such as ask in pulse_defaults.
  if (!ended) pa_operation_cancel(op);
  const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_set_state_callback(op, nullptr, nullptr);
  pa_operation_unref(op);
  return done;
}

std::string PulseConnection::last_error() const {
  return pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN);
}

PulseLock::PulseLock(pa_threaded_mainloop* loop)
    : loop_(loop), held_(loop && !pa_threaded_mainloop_in_thread(loop)) {
  if (held_) pa_threaded_mainloop_lock(loop_);
}

PulseLock::~PulseLock() {
  if (held_) pa_threaded_mainloop_unlock(loop_);
}

// Needs the loop lock held, as context and finish do. A name the server does not give stays empty
// and is not an error.
Result<PulseDefaults> pulse_defaults(PulseConnection& pulse) {
  Result<pa_context*> c = pulse.context();
  if (!c) return err(c.error());
  struct Ask {
    PulseConnection* pulse;
    PulseDefaults defaults;
  } ask{&pulse, {}};
  pa_operation* op = pa_context_get_server_info(
      *c,
      [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* a = static_cast<Ask*>(userdata);
        if (info && info->default_sink_name) a->defaults.sink = info->default_sink_name;
        if (info && info->default_source_name) a->defaults.source = info->default_source_name;
        a->pulse->signal();
      },
      &ask);
  if (!pulse.finish(op)) return err("PulseAudio: " + pulse.last_error());
  return ask.defaults;
}

}  // namespace morvane::linux_os
