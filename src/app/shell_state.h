// The shell's own state, owned by the App: what the tray, the indicator, the sounds and the
// event loop share between threads. Each field has its own lock or is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/tray.h"
#include "util/guarded.h"

namespace morvane {

class EventLoop;

// The tray whose menu was built and the prepared item `restart`, which waits here until the
// update cycle inserts it; filled by build_tray.
struct TrayRestartSlot {
  Tray* tray = nullptr;              // none until the menu is built
  std::optional<TrayMenuItem> item;  // the item `restart` with its current text
  bool inserted = false;             // the item is in the menu
};

struct ShellState {
  // A new notice or recording increments it; a notice's hide timer acts only while unchanged.
  std::atomic<uint64_t> notice_generation{0};
  // The same for the indicator's preview.
  std::atomic<uint64_t> preview_generation{0};
  Guarded<TrayRestartSlot> tray_restart;
  // The program's event loop while it runs; exit requests go to it.
  std::atomic<EventLoop*> loop{nullptr};
  // Where the sound files are read from instead of beside the program (tests, other layouts).
  Guarded<std::filesystem::path> sounds_dir_override;
};

}  // namespace morvane
