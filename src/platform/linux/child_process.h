// Child processes on Linux: fork and exec with an argument vector (no shell), standard input
// from /dev/null, every other descriptor of ours closed in the child, signal mask and
// dispositions reset.
//
// A child that ends with the program leads a process group of its own (ending it ends what it
// started) and gets the parent-death signal (SIGKILL), so it ends even when the program dies.
// That signal follows the thread that forked, so every fork runs on the launcher's own starter
// thread, which lives as long as the launcher. A child that outlives the program gets a session
// of its own and no such signal.
//
// One watcher thread per child reaps it and reads its pipes; the launcher owns and joins them
// (end_children, or its destructor). The Clock is told when a child has ended, so it must
// outlive the launcher. Variables the program set in its own environment for its libraries
// (`withheld`) are not passed on: a child gets the environment the program was started with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "util/clock.h"

namespace morvane::linux_os {

class LinuxProcessLauncher : public ProcessLauncher {
 public:
  explicit LinuxProcessLauncher(Clock& clock, std::vector<std::string> withheld = {});
  ~LinuxProcessLauncher() override;  // end_children
  LinuxProcessLauncher(const LinuxProcessLauncher&) = delete;
  LinuxProcessLauncher& operator=(const LinuxProcessLauncher&) = delete;

  Result<std::unique_ptr<ChildProcess>> spawn(const ProcessSpec& spec) override;
  void end_children() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane::linux_os
