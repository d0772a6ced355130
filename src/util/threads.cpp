#include "util/threads.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "util/log.h"

namespace morvane {

void spawn_program_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    log_line(std::string(kSpawnFailedText) + ": " + e.what());
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

}  // namespace morvane
