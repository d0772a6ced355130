#include "app/run.h"

#include <csignal>
#include <iostream>
#include <string>

#include "app/log.h"
#include "platform/linux/page_windows.h"
#include "web/app_context.h"
#include "web/bridge_server.h"

namespace morvane {

namespace {

// SIGTERM and SIGINT, blocked before any thread starts so that every thread inherits the mask
// and only the sigwait in run() receives them.
sigset_t block_quit_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

}  // namespace

int run(int argc, char** argv) {
  (void)argc;
  (void)argv;
  sigset_t quit_signals = block_quit_signals();
  log_text("start: Morvane " MORVANE_VERSION);

  auto context = run_context_thread(embedded_asset_table());
  if (!context) {
    log_line(context.error());
    return 1;
  }
  BridgeServer bridge(*context);
  if (auto started = bridge.start(); !started) {
    log_line(started.error());
    return 1;
  }
  // No host command is known yet: every own command is answered "not found".
  bridge.set_invoke_handler([](Invocation&) { return false; });
  HeadlessPageWindows windows(bridge);
  for (const WindowDefinition& window : context->config.windows) {
    if (window.create) (void)windows.create(window);
  }
  std::cout << "Morvane: " << windows.page_address("main") << std::endl;

  int sig = 0;
  sigwait(&quit_signals, &sig);
  log_line("quit: signal " + std::to_string(sig));
  bridge.stop();
  return 0;
}

}  // namespace morvane
