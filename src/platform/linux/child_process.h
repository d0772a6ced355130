// Child processes on Linux: posix_spawn with an argument vector (no shell), standard input from
// /dev/null, every other descriptor of ours closed in the child, signal mask and dispositions
// reset. One thread per child reaps it and one reads its pipes; the Clock is told when a child
// has ended, so it must outlive every child started here that was not waited for.
#pragma once

#include "platform/child_process.h"
#include "util/clock.h"

namespace morvane::linux_os {

class LinuxProcessLauncher : public ProcessLauncher {
 public:
  explicit LinuxProcessLauncher(Clock& clock);
  Result<std::unique_ptr<ChildProcess>> spawn(const ProcessSpec& spec) override;

 private:
  Clock& clock_;
};

}  // namespace morvane::linux_os
