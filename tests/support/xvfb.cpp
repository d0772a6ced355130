#include "support/xvfb.h"

#include <unistd.h>

#include "support/processes.h"

namespace morvane::test {

Xvfb::Xvfb() {
  int fds[2];
  if (pipe(fds) != 0) return;
  // -noreset: without it the server resets whenever its last client leaves, and drops the
  // connections that arrive meanwhile (a window manager starting beside a polling test).
  pid_ = start({"Xvfb", "-noreset", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-displayfd",
                std::to_string(fds[1])});
  close(fds[1]);
  std::string number = pid_ > 0 ? read_line(fds[0]) : "";
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  stop(pid_);
}

}  // namespace morvane::test
