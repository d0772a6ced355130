/*
 * Settles each call once through a state shared by all copies of its Reply, whose destructor
 * rejects a call still open.
 */
#include "web/invoke.h"

#include <atomic>

namespace morvane {

struct Reply::State {
  std::string command;
  Sender send;
  std::atomic<bool> done{false};

  void settle(bool ok, nlohmann::ordered_json value) {
    // exchange() lets exactly one of several racing threads through, so send runs at most once.
    if (done.exchange(true)) return;
    if (send) send(ok, std::move(value));
  }
  ~State() { settle(false, "Command " + command + " ended without a reply"); }
};

Reply::Reply(std::string command, Sender send) : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->send = std::move(send);
}

void Reply::resolve(nlohmann::ordered_json value) const {
  if (state_) state_->settle(true, std::move(value));
}

void Reply::reject(std::string error) const {
  if (state_) state_->settle(false, std::move(error));
}

bool Reply::settled() const {
  return !state_ || state_->done.load();
}

}  // namespace morvane
