// The seam between the bridge and the host's command dispatcher: every own command that a page
// may call reaches the handler set at start-up as one Invocation, whose reply the handler (or a
// task it starts) settles once with a JSON value or an error text.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace morvane {

// Settles one call, from any thread. Only the first resolve or reject counts. A call whose
// last Reply copy goes away unsettled is rejected, so no page waits forever.
class Reply {
 public:
  // `send` gets (true, JSON value) or (false, error text); it is called at most once.
  using Sender = std::function<void(bool ok, nlohmann::ordered_json value)>;

  Reply() = default;
  Reply(std::string command, Sender send);

  void resolve(nlohmann::ordered_json value) const;
  void reject(std::string error) const;
  bool settled() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;
  nlohmann::ordered_json args;  // always a JSON object, possibly empty
  std::string window;           // the label of the calling page's window
  Reply reply;
};

// Returns false when it does not know the command; the bridge then rejects the call with
// "Command {} not found". For a known command it returns true whatever the outcome.
using InvokeHandler = std::function<bool(Invocation& call)>;

}  // namespace morvane
