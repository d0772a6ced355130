// A running App on the simulated desktop with the window "indicator" (hidden, as at start-up)
// on a primary monitor of 1920 x 1080 at scale 1.5, and helpers that wait for the indicator's
// short-lived threads, which each hold a clone of the App's handle while they run.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/indicator.h"
#include "dispatch/harness.h"
#include "web/app_context.h"

namespace morvane::test {

class IndicatorTest : public DispatchTest {
 protected:
  IndicatorTest() {
    start();
    EXPECT_TRUE(windows_.create(indicator_window_definition()));
    windows_.set_primary_monitor(MonitorInfo{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.5});
    windows_.clear_requests();
  }
  ~IndicatorTest() override {
    // Let every timer, watchdog and meter run out before the desktop goes away.
    set_phase(DictationPhase::Idle);
    until([&] {
      sim_.clock.advance(std::chrono::seconds(10));
      return app_.use_count() == 1;
    });
  }

  // Waits (for real, briefly) until `done` holds; fails the test after 10 s.
  static void until(const std::function<bool()>& done) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "timed out";
        return;
      }
      std::this_thread::yield();
    }
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  // Waits until exactly `alive` indicator threads still run.
  void settle(long alive = 0) {
    until([&] { return app_.use_count() == 1 + alive; });
  }
  void advance(int ms) { sim_.clock.advance(std::chrono::milliseconds(ms)); }

  void set_style(const std::string& panel_style) {
    state().store.lock()->settings.panel_style = panel_style;
  }
  void set_phase(DictationPhase phase) { state().dictation.phase = static_cast<uint8_t>(phase); }

  bool visible() { return windows_.record("indicator")->visible; }
  int count(const std::string& request) {
    int n = 0;
    for (const auto& r : windows_.requests()) n += r == request;
    return n;
  }
  // "event payload" of each event sent to the indicator, in order.
  std::vector<std::string> indicator_events() const {
    std::vector<std::string> out;
    for (const auto& e : windows_.sent_events()) {
      if (e.label == "indicator") out.push_back(e.event + " " + e.payload.dump());
    }
    return out;
  }
};

}  // namespace morvane::test
