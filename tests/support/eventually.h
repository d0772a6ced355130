#pragma once
// Waits in tests: on a condition, with a deadline that a loaded 2-core machine still meets.

#include <chrono>
#include <functional>
#include <thread>

namespace morvane::test {

// Long enough for a shared machine at a load of tens; a passing test never waits it out.
inline constexpr std::chrono::seconds kBusyMachineDeadline{60};

// True once `ready` holds, polling every `poll` until `deadline` has passed.
inline bool eventually(const std::function<bool()>& ready,
                       std::chrono::milliseconds deadline = kBusyMachineDeadline,
                       std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return ready();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace morvane::test
