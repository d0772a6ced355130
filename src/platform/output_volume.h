// The master volume of the default output device, as a scalar from 0 to 1. Every call looks the
// default device up afresh; a failure leaves the volume as it was.
#pragma once

#include "util/result.h"

namespace morvane {

class OutputVolume {
 public:
  virtual ~OutputVolume() = default;
  virtual Result<float> volume() = 0;
  virtual Status set_volume(float scalar) = 0;
};

}  // namespace morvane
