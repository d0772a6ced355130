// A D-Bus service that a desktop test models (the portal, the StatusNotifier watcher), served from
// a GLib main loop on a thread of its own: it connects to the bus, exports every interface of its
// introspection XML at one object path, takes its well-known name and answers until it goes.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <string>
#include <thread>

#include "util/result.h"

namespace morvane::desktop_test {

class BusService {
 public:
  // Ends the loop, closes the connection (which gives the name back) and joins the thread.
  ~BusService();

  // Serves the interfaces of `xml` at `path` through `vtable` (its callbacks get `data`, on the
  // service's thread) under `name`; fails when any of it could not be done.
  Status start(const std::string& bus_address, const char* name, const char* path, const char* xml,
               const GDBusInterfaceVTable* vtable, void* data);
  // The service's connection while it serves (for emitting signals), else null.
  GDBusConnection* bus() const { return bus_.load(); }

 private:
  bool serve_on_bus(const std::string& bus_address, const char* name, const char* path,
                    const char* xml, const GDBusInterfaceVTable* vtable, void* data);

  std::atomic<GDBusConnection*> bus_{nullptr};
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace morvane::desktop_test
