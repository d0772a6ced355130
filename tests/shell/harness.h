// The shell on the simulated desktop: an App with the windows "main" and "indicator" (hidden, as
// the program makes them), a temporary data folder and a clock that records every wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/setup.h"
#include "app/shutdown.h"
#include "platform/sim/page_windows.h"
#include "platform/sim/sim_platform.h"
#include "store/data_store.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/executor.h"
#include "util/i18n.h"
#include "util/log.h"
#include "web/app_context.h"

namespace morvane::test {

using namespace std::chrono_literals;

// A fake clock that also records the length of every wait, so a test can tell which wait a
// thread sleeps in and advance exactly past it.
class WaitRecordingClock final : public Clock {
 public:
  SteadyTime now() const override { return fake_.now(); }
  WallTime wall_now() const override { return fake_.wall_now(); }
  bool wait_until(SteadyTime deadline, const std::function<bool()>& woken) override {
    {
      std::lock_guard lock(mu_);
      Millis length = std::chrono::duration_cast<Millis>(deadline - fake_.now());
      if (!ignored_.contains(length)) waits_.push_back(length);
    }
    cv_.notify_all();
    return fake_.wait_until(deadline, woken);
  }
  void wake_all() override { fake_.wake_all(); }

  void advance(std::chrono::nanoseconds d) { fake_.advance(d); }
  // Blocks until the n-th wait (from 1) has begun and its thread sleeps in it. Meant for one
  // waiting thread.
  void await_wait(size_t n) {
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return waits_.size() >= n; });
    }
    fake_.await_waiters(1);
  }
  // Blocks until no thread waits on the clock.
  void await_no_waiters() const {
    while (fake_.waiting() > 0) std::this_thread::yield();
  }
  std::vector<Millis> waits() const {
    std::lock_guard lock(mu_);
    return waits_;
  }
  // Waits of these lengths are not recorded (other threads' steady cycles).
  void ignore_waits_of(Millis length) {
    std::lock_guard lock(mu_);
    ignored_.insert(length);
  }

 private:
  FakeClock fake_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Millis> waits_;
  std::set<Millis> ignored_;
};

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    Platform platform = sim_.platform();
    platform.clock = &clock_;
    clock_.ignore_waits_of(1500ms);  // the media inbox's cycle
    clock_.ignore_waits_of(3000ms);  // the call watch's cycle
    app_ = std::make_shared<App>(AppServices{platform, &executor_});
    EXPECT_TRUE(windows_.create(main_window_definition()).ok());
    EXPECT_TRUE(windows_.create(indicator_window_definition()).ok());
    windows_.clear_requests();
  }
  ~ShellTest() override {
    update_loop_stop_ = true;
    clock_.wake_all();
    // The program's own ordered end: timers, threads, children, writes.
    shut_down_program(app_, std::chrono::hours(1));
    // Short-lived threads that hold the App (the hot-key loop) let go of it first, so the App
    // and the threads it joins go with the test and not while the process exits.
    eventually([&] { return app_.use_count() <= 1; });
  }

  std::filesystem::path data_dir() const { return dir_ / "data" / "app.morvane.desktop"; }

  // The setup step with this command line and the temporary data folder.
  Status setup(std::vector<std::string> args = {"morvane"}) {
    SetupOptions options;
    options.data_dir = [this]() -> Result<std::filesystem::path> { return data_dir(); };
    options.args = std::move(args);
    options.update_loop_stop = &update_loop_stop_;
    options.window_icon = TrayImage{1, 1, {40, 110, 220, 255}};
    return setup_app(app_, options);
  }
  // Registers an AppState over the data folder without the rest of the setup step.
  void start_state() {
    app_->manage_state(std::make_unique<AppState>(data_dir(), load_data_files(data_dir(), clock_)));
  }
  // The interface language the operating system reports.
  void system_language(std::string tag) {
    sim::SimSystemInfo info = sim_.system.info();
    info.ui_language = std::move(tag);
    sim_.system.set_info(std::move(info));
  }
  void write_settings(const std::string& json) { write_file(data_dir() / "settings.json", json); }
  std::string settings_text() const { return read_file(data_dir() / "settings.json"); }
  AppState& state() { return app_->state(); }
  // The App's log lines without their time stamps.
  std::vector<std::string> log_texts() const {
    std::vector<std::string> texts;
    for (const std::string& line : app_->log().snapshot()) texts.push_back(line.substr(15));
    return texts;
  }
  void set_phase(DictationPhase phase) { state().dictation.phase = static_cast<uint8_t>(phase); }

  TempDir dir_;
  sim::SimPlatform sim_;
  sim::SimPageWindows& windows_ = sim_.windows;
  WaitRecordingClock clock_;
  Executor executor_{2};
  std::atomic<bool> update_loop_stop_{false};
  AppHandle app_;
};

}  // namespace morvane::test
