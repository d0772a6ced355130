// The per-user entry that starts the program when the user logs in. The launch arguments (the
// program passes "--background") are fixed when the facility is made.
#pragma once

#include "util/result.h"

namespace morvane {

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Status enable() = 0;
  virtual Status disable() = 0;  // a missing entry is no error
  // Fails when the entry cannot be read; callers that cannot tell take false.
  virtual Result<bool> is_enabled() = 0;
};

}  // namespace morvane
