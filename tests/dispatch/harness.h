// A running App on the simulated desktop with a temporary data folder, and calls of host
// commands as the bridge makes them.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/dispatch.h"
#include "platform/sim/page_windows.h"
#include "platform/sim/sim_platform.h"
#include "store/data_store.h"
#include "support/temp_dir.h"
#include "util/executor.h"
#include "util/i18n.h"

namespace morvane::test {

using Json = nlohmann::ordered_json;

// The settled outcome of one call.
struct Outcome {
  bool handled = false;
  bool ok = false;
  Json value;                    // the reply, or the error text
  std::thread::id settled_on{};  // the thread that settled it
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() { app_ = std::make_shared<App>(AppServices{sim_.platform(), &executor_}); }
  ~DispatchTest() override {
    app_->timers().stop();  // pending timers hold the App
    if (app_->has_state()) {
      auto store = app_->state().store.lock();
      wait_for_history_writes(*store);
    }
  }

  // Builds the AppState from the data folder as it is now (call after preparing files).
  void start() {
    DataStore data = load_data_files(dir_.path(), sim_.clock);
    app_->manage_state(std::make_unique<AppState>(dir_.path(), std::move(data)));
  }
  AppState& state() { return app_->state(); }

  // Calls a command as a page does and waits for its reply.
  Outcome call(std::string command, Json args = Json::object()) {
    auto settled = std::make_shared<std::promise<Outcome>>();
    Invocation inv{
        command, std::move(args), "main", Reply(command, [settled](bool ok, Json value) {
          settled->set_value(Outcome{true, ok, std::move(value), std::this_thread::get_id()});
        })};
    std::future<Outcome> reply = settled->get_future();
    bool handled = invoke_handler(app_, inv);
    inv.reply = Reply();  // the bridge lets go of its copy once the handler returns
    if (!handled) return Outcome{};
    if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << command << ": no reply";
      return Outcome{true, false, "no reply", {}};
    }
    return reply.get();
  }

  // The names of the events sent so far, in order ("label:event" for one window's events).
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : windows_.sent_events()) {
      names.push_back(e.label.empty() ? e.event : e.label + ":" + e.event);
    }
    return names;
  }

  std::string file_text(const std::string& name) { return read_file(dir_ / name); }
  void wait_for_history() {
    auto store = state().store.lock();
    wait_for_history_writes(*store);
  }

  TempDir dir_;
  sim::SimPlatform sim_;
  sim::SimPageWindows& windows_ = sim_.windows;
  Executor executor_{2};
  AppHandle app_;
};

}  // namespace morvane::test
