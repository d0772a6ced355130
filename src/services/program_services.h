// What every subsystem needs of the running program, whatever the subsystem: the data folder,
// the clock, the live settings, the pages and the indicator's notices, the desktop's facilities,
// threads and timers the program owns, and its sounds. The shell implements it
// once (app/shell_services) and hands it to each subsystem's host at construction; tests give
// one scripted implementation. Every member may be called from any thread.
#pragma once

#include <chrono>
#include <concepts>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "store/settings.h"

namespace morvane {

// An event for the pages as a record: its name and its payload's fields are declared once, in
// the record (services/events.h).
template <class E>
concept PageEvent = requires(const E& event) {
  { E::kName } -> std::convertible_to<std::string_view>;
  { event.payload() } -> std::convertible_to<nlohmann::ordered_json>;
};

class ProgramServices;
template <PageEvent E>
void emit(ProgramServices& services, const E& event);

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
  // Shows a Russian message, translated, in the indicator.
  virtual void show_notice(const std::string& text) = 0;

  // The desktop's facilities; the spell checker is the program's cache over the desktop's.
  virtual const Platform& platform() const = 0;
  // Starts `body` on a named thread that the program joins at quit; nothing starts once it quits.
  virtual void spawn(std::string_view name, std::function<void()> body) = 0;
  // Runs `fn` once after `delay` on the program's timers; dropped at quit.
  virtual void after(std::chrono::nanoseconds delay, std::function<void()> fn) = 0;
  // A sound of the program's sound folder at a volume from 0 to 1; failures are silent.
  virtual void play_sound(std::string_view file, float volume) = 0;

 private:
  // Events reach the pages only as typed records, through `emit` (services/events.h).
  template <PageEvent E>
  friend void emit(ProgramServices& services, const E& event);
  // To every window and the program's own listeners; a failed emit is ignored.
  virtual void emit_event(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace morvane
