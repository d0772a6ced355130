// A tmpfs of a few kilobytes on a folder, for tests of what happens when the disk fills up.
//
// The calling thread first moves into a mount namespace of its own (with private propagation),
// so the mount is seen only by it and by the threads it starts afterwards, and nothing stays
// mounted when the test process ends, however it ends. Threads started before the disk was made
// still see the folder beneath it. Needs root, as the tests run; the constructor reports a
// test failure (never a skip) when the disk cannot be made, and `ok()` then says false.
#pragma once

#include <cstddef>
#include <filesystem>

namespace morvane::test {

class SmallDisk {
 public:
  SmallDisk(std::filesystem::path folder, size_t bytes);
  ~SmallDisk();  // unmounts; what was written there goes with it
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ok() const { return mounted_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace morvane::test
