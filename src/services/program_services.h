// What every subsystem needs of the running program, whatever the subsystem: the data folder,
// the clock, the live settings, the pages and the indicator's notices. The shell implements it
// once (app/shell_services) and hands it to each subsystem's host at construction; tests give
// one scripted implementation. Every member may be called from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/settings.h"

namespace morvane {

class Clock;

class ProgramServices {
 public:
  virtual ~ProgramServices() = default;

  // The user's data folder; it never changes while the program runs.
  virtual const std::filesystem::path& data_dir() const = 0;
  // Every wait and every time stamp goes through it.
  virtual Clock& clock() = 0;

  // A copy of the live settings.
  virtual Settings settings() = 0;
  // Changes the live settings and writes them to settings.json, serialised with every other
  // settings change. `change` runs under the program's main lock: it must not call out.
  virtual void change_settings(const std::function<void(Settings&)>& change) = 0;

  // Sends the state view to every page.
  virtual void broadcast_state() = 0;
  // To every window and the program's own listeners; a failed emit is ignored. Subsystems send
  // their events as typed records through `emit` (services/events.h).
  virtual void emit_event(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // Shows a Russian message, translated, in the indicator.
  virtual void show_notice(const std::string& text) = 0;
};

}  // namespace morvane
