// An event for the pages as a record: its name (`kName`) and its fields are declared once, in
// the record, and its `payload()` writes the JSON the pages read. Events are sent only as such
// records (`emit`, `emit_to`), so a misspelt name or a missing or mistyped field does not
// compile.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/page_windows.h"
#include "services/program_services.h"

namespace morvane {

// Sends the record to every window and the program's own listeners.
template <PageEvent E>
void emit(ProgramServices& services, const E& event) {
  services.emit_event(E::kName, event.payload());
}
template <PageEvent E>
void emit(PageWindows& windows, const E& event) {
  windows.emit(E::kName, event.payload());
}

// Sends the record to the pages of one window only.
template <PageEvent E>
void emit_to(PageWindows& windows, std::string_view label, const E& event) {
  windows.emit_to(label, E::kName, event.payload());
}

// The events about the user's data that several subsystems send.

// The history changed (an entry added, removed or cleared); the pages read it again.
struct HistoryChanged {
  static constexpr std::string_view kName = "history-changed";
  nlohmann::ordered_json payload() const { return nullptr; }
};

// The personal library changed; the pages read it again.
struct LibraryChanged {
  static constexpr std::string_view kName = "library-changed";
  nlohmann::ordered_json payload() const { return nullptr; }
};

}  // namespace morvane
