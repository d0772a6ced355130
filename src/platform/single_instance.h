// One running copy per user: the first start of the program claims the app id; a later start
// hands its arguments and working folder to the running copy and ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace morvane {

struct InstanceArgs {
  std::vector<std::string> args;  // the command line, the program path included
  std::string working_dir;
};

enum class InstanceRole {
  Primary,    // this process owns the app id and hears later starts
  Secondary,  // another process owns it and has received this start's arguments
};

using SecondStartHandler = std::function<void(InstanceArgs)>;

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Claims `app_id` (letters, digits, ".", "_", "-") for this process. As Primary,
  // `on_second_start` is called, on a thread of the facility, with the arguments of each later
  // start. As Secondary the caller ends at once with exit code 0. Call it once per process.
  virtual Result<InstanceRole> acquire(std::string_view app_id, const InstanceArgs& self,
                                       SecondStartHandler on_second_start) = 0;
};

// True when the app id can name files and sockets: non-empty, at most 64 bytes, ASCII letters,
// digits, ".", "_" and "-", not starting with ".".
bool valid_app_id(std::string_view app_id);

}  // namespace morvane
