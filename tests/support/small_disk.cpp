#include "support/small_disk.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace morvane::test {

SmallDisk::SmallDisk(std::filesystem::path folder, size_t bytes) : folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (::unshare(CLONE_NEWNS) != 0) {
    ADD_FAILURE() << "unshare(CLONE_NEWNS): " << std::strerror(errno) << " (tests run as root)";
    return;
  }
  // Private, so the mount below never reaches the namespace the process came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    ADD_FAILURE() << "making / private: " << std::strerror(errno);
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    ADD_FAILURE() << "mounting a tmpfs on " << folder_ << ": " << std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace morvane::test
