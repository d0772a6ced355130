// A bridge host with test commands instead of the program's own, for the page tests: it serves
// the embedded pages like the program, prints one line "window <label>: <address>" per window
// other than "main", then "Morvane: <address of main>", and quits on SIGTERM or SIGINT.
//
// Commands: echo (replies its arguments), window (the caller's label), fail {text} (rejects),
// later {ms, value} (replies from another thread after ms), record {n} and recorded (the n in
// arrival order), emit {event, payload, to?} (to every window and the host, or to one window),
// host_events (what the host's listener of "ping" heard), drop {label, paths} and leave {label}
// (file drag events), close_window {label}, set_ui_strings {reply}, ui_strings and big {mib}
// (replies a text of mib MiB).
#include <chrono>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/page_windows.h"
#include "web/app_context.h"
#include "web/bridge_server.h"

using namespace morvane;
using json = nlohmann::ordered_json;

namespace {

struct TestHost {
  HeadlessPageWindows& windows;
  std::mutex mu;
  json recorded = json::array();
  json host_events = json::array();
  json ui_strings;
  std::vector<std::thread> workers;

  bool handle(Invocation& call) {
    const std::string& cmd = call.command;
    const json& a = call.args;
    if (cmd == "echo") {
      call.reply.resolve(a);
    } else if (cmd == "window") {
      call.reply.resolve(call.window);
    } else if (cmd == "big") {
      call.reply.resolve(std::string(a.value("mib", size_t{0}) << 20, 'x'));
    } else if (cmd == "fail") {
      call.reply.reject(a.value("text", "failed"));
    } else if (cmd == "later") {
      std::lock_guard lock(mu);
      workers.emplace_back(
          [reply = call.reply, ms = a.value("ms", 0), value = a.value("value", json())] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            reply.resolve(value);
          });
    } else if (cmd == "record") {
      std::lock_guard lock(mu);
      recorded.push_back(a.value("n", json()));
      call.reply.resolve(nullptr);
    } else if (cmd == "recorded") {
      std::lock_guard lock(mu);
      call.reply.resolve(recorded);
    } else if (cmd == "emit") {
      json payload = a.value("payload", json());
      if (a.contains("to")) {
        windows.emit_to(a.value("to", ""), a.value("event", ""), payload);
      } else {
        windows.emit(a.value("event", ""), payload);
      }
      call.reply.resolve(nullptr);
    } else if (cmd == "host_events") {
      std::lock_guard lock(mu);
      call.reply.resolve(host_events);
    } else if (cmd == "drop") {
      windows.drop_files(a.value("label", ""), a.value("paths", std::vector<std::string>()));
      call.reply.resolve(nullptr);
    } else if (cmd == "leave") {
      windows.drag_leave(a.value("label", ""));
      call.reply.resolve(nullptr);
    } else if (cmd == "close_window") {
      auto closed = windows.close(a.value("label", ""));
      if (closed) {
        call.reply.resolve(nullptr);
      } else {
        call.reply.reject(closed.error());
      }
    } else if (cmd == "set_ui_strings") {
      std::lock_guard lock(mu);
      ui_strings = a.value("reply", json());
      call.reply.resolve(nullptr);
    } else if (cmd == "ui_strings") {
      std::lock_guard lock(mu);
      if (ui_strings.is_null()) return false;
      call.reply.resolve(ui_strings);
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

int main() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  AppContext context = create_app_context(embedded_asset_table());
  BridgeServer bridge(context);
  if (auto started = bridge.start(); !started) {
    std::cerr << started.error() << "\n";
    return 1;
  }
  HeadlessPageWindows windows(bridge);
  TestHost host{windows};
  windows.listen("ping", [&host](const json& payload) {
    std::lock_guard lock(host.mu);
    host.host_events.push_back(payload);
  });
  bridge.set_invoke_handler([&host](Invocation& call) { return host.handle(call); });
  for (const WindowDefinition& window : context.config.windows) (void)windows.create(window);

  for (const std::string& label : windows.labels()) {
    if (label != "main")
      std::cout << "window " << label << ": " << windows.page_address(label) << "\n";
  }
  std::cout << "Morvane: " << windows.page_address("main") << std::endl;

  int sig = 0;
  sigwait(&signals, &sig);
  bridge.stop();
  for (auto& worker : host.workers) worker.join();
  return 0;
}
