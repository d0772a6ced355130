// A headless wlroots compositor (sway) of the test's own. sway will not run as root, so it runs
// as an unprivileged account made for this compositor alone (removed again at the end), with a
// private runtime folder; the test's own clients reach it through the socket's absolute path.
// Everything the account still runs is killed when the object goes, also after a failure.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace morvane::test {

class HeadlessSway {
 public:
  HeadlessSway();  // starts the compositor and waits for its socket
  ~HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  // Empty when the compositor is up, else why not (with its log).
  const std::string& error() const { return error_; }
  // The compositor's socket, as WAYLAND_DISPLAY takes it (an absolute path).
  const std::string& display() const { return display_; }
  std::string log() const;

 private:
  std::string launch();

  // Under /tmp itself, whatever TMPDIR says: the compositor's own user must reach it, and a test
  // may point TMPDIR into one of its private folders.
  TempDir root_{"/tmp"};
  std::string user_;
  uid_t uid_ = 0;
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

}  // namespace morvane::test
