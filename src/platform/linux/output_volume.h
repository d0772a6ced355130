// The default sink's volume over PulseAudio. The scalar is the loudest channel's volume as a
// share of the normal volume (a linear percentage, as the desktop's mixer shows it); setting
// it scales every channel alike, so the balance stays.
#pragma once

#include <memory>

#include "platform/linux/pulse_connection.h"
#include "platform/output_volume.h"

namespace morvane::linux_os {

class PulseOutputVolume : public OutputVolume {
 public:
  explicit PulseOutputVolume(std::shared_ptr<PulseConnection> pulse);
  Result<float> volume() override;
  Status set_volume(float scalar) override;

 private:
  std::shared_ptr<PulseConnection> pulse_;
};

}  // namespace morvane::linux_os
