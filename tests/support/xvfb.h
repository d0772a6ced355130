// An Xvfb server of the test's own on a display number it picks itself (-displayfd), stopped
// when the object goes (also after a failure).
#pragma once

#include <sys/types.h>

#include <string>

namespace morvane::test {

class Xvfb {
 public:
  Xvfb();  // starts the server and waits up to a busy machine's deadline for its display number
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // The display, as ":N"; "" when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace morvane::test
