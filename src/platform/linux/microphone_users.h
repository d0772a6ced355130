// Microphone users over PulseAudio: the record streams (source outputs) of every client whose
// source is not the monitor of a sink, named by their application name and binary properties.
#pragma once

#include <memory>

#include "platform/linux/pulse_connection.h"
#include "platform/microphone_users.h"

namespace morvane::linux_os {

class PulseMicrophoneUsers : public MicrophoneUsers {
 public:
  explicit PulseMicrophoneUsers(std::shared_ptr<PulseConnection> pulse);
  Result<std::vector<MicrophoneUser>> list() override;

 private:
  std::shared_ptr<PulseConnection> pulse_;
};

}  // namespace morvane::linux_os
