// Simulated output volume: a scalar the test sets and reads back, with a log of every change
// the program made, and a switch that makes every call fail as if there were no output device.
#pragma once

#include <mutex>
#include <vector>

#include "platform/output_volume.h"

namespace morvane::sim {

class SimOutputVolume : public OutputVolume {
 public:
  Result<float> volume() override;
  Status set_volume(float scalar) override;

  void set_level(float scalar);  // as the user would
  float level() const;
  std::vector<float> changes() const;  // the values set_volume stored, in order
  void set_unavailable(bool unavailable);

 private:
  mutable std::mutex mu_;
  float level_ = 1.0f;
  std::vector<float> changes_;
  bool unavailable_ = false;
};

}  // namespace morvane::sim
