// The setup step: runs once on the event loop's thread when the loop is ready and the windows
// "main" and "indicator" exist (hidden). It loads the user data, sets the interface language,
// builds and registers AppState, and starts everything the running program needs: input hooks
// and hot keys, speech engines, meetings, the background watchers, the tray, the main window
// and the update loop. It blocks on nothing; every long activity runs on a thread or task of its
// own.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "platform/tray.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kBackgroundFlag = "--background";
// Serve the pages at printed addresses and open no windows, even on a desktop.
inline constexpr std::string_view kHeadlessFlag = "--headless";
// The start of the failure text when the data folder cannot be found.
inline constexpr std::string_view kDataFolderFailure = "папка данных";

struct SetupOptions {
  // The per-user data folder of the program.
  std::function<Result<std::filesystem::path>()> data_dir;
  // The command line, the program path included.
  std::vector<std::string> args;
  // Ends the update loop when set (followed by a wake_all of the App's clock); without one the
  // loop runs for the life of the process.
  const std::atomic<bool>* update_loop_stop = nullptr;
  // The application's default window icon, which the tray shows; setup fails without one.
  std::optional<TrayImage> window_icon;
  // The local model engine shipped with the program, used before a downloaded one; empty: none.
  std::filesystem::path llm_engine;
};

// True when any argument, the program path included, is exactly "--background" (the autostart
// entry's argument).
bool has_background_flag(const std::vector<std::string>& args);

// Prepares the running program. Fails when the data folder cannot be found or the tray cannot be
// built; the program then ends.
Status setup_app(const AppHandle& app, const SetupOptions& options);

}  // namespace morvane
