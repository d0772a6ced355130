#include "app/run.h"

#include <csignal>
#include <string>

#include "app/log.h"

namespace morvane {

namespace {

// Blocks SIGTERM and SIGINT in every thread and waits for one of them on this thread.
int wait_for_quit_signal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  int sig = 0;
  sigwait(&set, &sig);
  return sig;
}

}  // namespace

int run(int argc, char** argv) {
  (void)argc;
  (void)argv;
  log_text("start: Morvane " MORVANE_VERSION);
  int sig = wait_for_quit_signal();
  log_line("quit: signal " + std::to_string(sig));
  return 0;
}

}  // namespace morvane
