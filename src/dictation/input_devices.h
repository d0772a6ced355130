// The names of the audio input devices, as the settings page lists them.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace morvane {

// Fails when the devices cannot be enumerated. Without an audio capture facility on this
// desktop yet, there is nothing to enumerate.
inline Result<std::vector<std::string>> list_input_devices() {
  return err("no audio capture on this desktop");
}

}  // namespace morvane
