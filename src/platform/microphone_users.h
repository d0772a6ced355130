// Which programs have a microphone open right now: what call detection asks every few seconds.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace morvane {

// One program that records from a microphone. Either text may be empty when the system does
// not know it.
struct MicrophoneUser {
  std::string name;    // the program's own name for itself ("Zoom Meetings")
  std::string binary;  // the file name of its executable ("zoom")
  bool operator==(const MicrophoneUser&) const = default;
};

class MicrophoneUsers {
 public:
  virtual ~MicrophoneUsers() = default;
  // The programs recording from an input device (not from the loopback of an output), in the
  // system's order; fails when the system cannot be asked.
  virtual Result<std::vector<MicrophoneUser>> list() = 0;
};

}  // namespace morvane
