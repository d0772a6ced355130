// One media transcription job, kept in the `jobs` list of AppState.
#pragma once

#include <cstdint>

namespace morvane {

struct MediaJob {
  uint64_t id = 0;
};

}  // namespace morvane
