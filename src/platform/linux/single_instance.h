// Single instance on Linux: a lock file and a unix socket named after the app id in a private
// per-user folder (the session's runtime folder). The first copy holds the lock and listens; a
// later copy, finding the lock taken, sends its arguments and working folder over the socket
// and is told Secondary once the first copy has them. Both ends check that the peer runs as
// the same user.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/single_instance.h"
#include "util/clock.h"

namespace morvane::linux_os {

class LinuxSingleInstance : public SingleInstance {
 public:
  // `folder` must be private to the user (see is_private_folder).
  LinuxSingleInstance(Clock& clock, std::filesystem::path folder);
  ~LinuxSingleInstance() override;  // stops listening and gives the app id up
  LinuxSingleInstance(const LinuxSingleInstance&) = delete;
  LinuxSingleInstance& operator=(const LinuxSingleInstance&) = delete;

  Result<InstanceRole> acquire(std::string_view app_id, const InstanceArgs& self,
                               SecondStartHandler on_second_start) override;

 private:
  Status listen_as_primary(SecondStartHandler on_second_start);
  void serve(SecondStartHandler on_second_start);

  Clock& clock_;
  const std::filesystem::path folder_;
  std::filesystem::path socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::thread listener_;
};

// The message a second start sends: a version tag, the working folder and the arguments, each
// ended by a NUL byte.
std::string encode_instance_args(const InstanceArgs& args);
std::optional<InstanceArgs> decode_instance_args(std::string_view message);

}  // namespace morvane::linux_os
