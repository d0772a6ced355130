#include "support/small_disk.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace morvane::test {

namespace {

const char kFiller[] = "filler";

std::string system_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::string remount(const std::filesystem::path& folder, unsigned long flags) {
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | flags, nullptr) != 0) {
    return system_error("remount " + folder.string());
  }
  return {};
}

}  // namespace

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

std::string SmallDisk::fill() {
  std::FILE* f = std::fopen((folder_ / kFiller).c_str(), "wb");
  if (!f) return system_error("create filler");
  std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
  return {};
}

std::string SmallDisk::empty() {
  std::error_code ec;
  std::filesystem::remove(folder_ / kFiller, ec);
  return ec ? "remove filler: " + ec.message() : std::string();
}

std::string SmallDisk::make_read_only() {
  return remount(folder_, MS_RDONLY);
}

std::string SmallDisk::make_writable() {
  return remount(folder_, 0);
}

}  // namespace morvane::test
