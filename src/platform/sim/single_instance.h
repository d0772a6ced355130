// Simulated single instance. The host stands for the user's session: every SimSingleInstance
// made on one host is one start of the program, so a test makes two on a shared host to play a
// second start. A second start's arguments reach the first copy's handler at once, on the
// second start's thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/single_instance.h"

namespace morvane::sim {

class SimSingleInstance;

class SimInstanceHost {
 public:
  // The app ids claimed now.
  std::vector<std::string> owned_ids() const;

 private:
  friend class SimSingleInstance;
  mutable std::mutex mu_;
  std::map<std::string, std::pair<const SimSingleInstance*, SecondStartHandler>> owners_;
};

class SimSingleInstance : public SingleInstance {
 public:
  explicit SimSingleInstance(
      std::shared_ptr<SimInstanceHost> host = std::make_shared<SimInstanceHost>());
  ~SimSingleInstance() override;  // the process ends: its claim goes

  Result<InstanceRole> acquire(std::string_view app_id, const InstanceArgs& self,
                               SecondStartHandler on_second_start) override;
  // Ends this copy's claim, as if the process had ended.
  void release();

  const std::shared_ptr<SimInstanceHost>& host() const { return host_; }

 private:
  std::shared_ptr<SimInstanceHost> host_;
};

}  // namespace morvane::sim
