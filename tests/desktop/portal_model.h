// A model of the desktop portal's GlobalShortcuts interface on the session bus, served from a
// thread of its own, as xdg-desktop-portal answers: CreateSession and BindShortcuts return a
// request object whose Response signal carries the result; Activated and Deactivated are sent
// on the test's word. It keeps what was bound.
#pragma once

#include <gio/gio.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "util/result.h"

namespace morvane::desktop_test {

class PortalModel {
 public:
  ~PortalModel();
  Status start(const std::string& bus_address);

  // The shortcuts of the last BindShortcuts: id -> preferred trigger.
  std::map<std::string, std::string> bound() const;
  // The portal reports the shortcut bound under `id` pressed (Activated) or released.
  void press(const std::string& id, bool down);

 private:
  friend struct PortalModelCalls;
  void serve(const std::string& bus_address, std::promise<bool>& ready);
  // Answers a request on its object path, sent to the caller.
  void respond(const std::string& caller, const std::string& request, GVariant* results);

  mutable std::mutex mu_;
  std::map<std::string, std::string> bound_;
  std::string session_;
  GDBusConnection* bus_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace morvane::desktop_test
