// A completion that records every request and answers from a script (the last reply repeats).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ai/rewrite.h"

namespace morvane::test {

struct SeenRequest {
  std::string system;
  std::string user;
  uint64_t max_tokens = 0;
  double temperature = 0;
  AiTask task = AiTask::Prompts;
};

class ScriptedComplete {
 public:
  void reply(Result<std::string> r) { replies_.push_back(std::move(r)); }
  // The returned function holds a pointer to this object, which must therefore outlive it and stay
  // where it is.
  AiComplete fn() {
    return [this](const AiRequest& r) {
      // The texts are copied, so a test can read them after the call has ended.
      seen.push_back(
          {std::string(r.system), std::string(r.user), r.max_tokens, r.temperature, r.task});
      if (replies_.empty()) return Result<std::string>(std::string("ok"));
      Result<std::string> out = replies_.front();
      // The last reply is never removed: a script of n1, n2 answers n1, n2, n2.
      if (replies_.size() > 1) replies_.pop_front();
      return out;
    };
  }
  std::vector<SeenRequest> seen;

 private:
  std::deque<Result<std::string>> replies_;
};

}  // namespace morvane::test
