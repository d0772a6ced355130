// Long-lived and one-off threads of the shell that the program cannot do without.
#pragma once

#include <functional>
#include <string_view>

namespace morvane {

inline constexpr std::string_view kSpawnFailedText = "failed to spawn thread";

// Runs `body` on a new detached thread. When the system gives no thread, the program ends:
// "failed to spawn thread: <reason>" goes to the log and the process ends with exit code 1.
void spawn_program_thread(std::function<void()> body);

}  // namespace morvane
