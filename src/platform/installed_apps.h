// The applications installed for the user, as the desktop's application menu lists them, and
// starting one of them. The list is read once, on first use, and kept: applications installed
// later are found after a restart of the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace morvane {

struct InstalledApp {
  std::string id;    // the desktop's identity of the entry; what `start` takes
  std::string name;  // the display name
  // Further names of the application (its name in other languages), without the display name.
  std::vector<std::string> other_names;
  // The menu categories the entry names (such as "TextEditor", "Calculator", "FileManager").
  std::vector<std::string> categories;
  bool operator==(const InstalledApp&) const = default;
};

class InstalledApps {
 public:
  virtual ~InstalledApps() = default;
  // Every entry shown in the application menu, in the desktop's search order (an entry of the
  // user's own comes before the machine-wide ones).
  virtual std::vector<InstalledApp> list() = 0;
  // Starts the application of the entry with this id; does not wait for it. An unknown id or a
  // program that cannot be started is an error.
  virtual Status start(std::string_view id) = 0;
};

}  // namespace morvane
