// Runs a check against a small tmpfs of its own (a full disk, a read-only folder) in a child
// process with a private mount namespace: the mount is gone with the child, whatever happens,
// and the tests' other files and the host's mounts are never touched. Tests run as root; a
// mount that cannot be made fails the check.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace morvane::test {

// A place in the child: the tmpfs mount point and ways to fill it and to make it read-only.
class SmallMount {
 public:
  explicit SmallMount(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& path() const { return root_; }
  // Fills the free space with one file; empty() frees it again. Errors come back as text.
  std::string fill();
  std::string empty();
  std::string make_read_only();
  std::string make_writable();

 private:
  std::filesystem::path root_;
};

// Forks, mounts a tmpfs of `kib` KiB in a private namespace of the child and runs `body` there.
// The body answers "" when every check held, else what failed. Returns the body's answer, or
// why the child could not run it (no mount, a crash, no answer within the deadline).
std::string in_small_mount(size_t kib, const std::function<std::string(SmallMount&)>& body);

}  // namespace morvane::test
