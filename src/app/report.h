// The diagnostic report: one Russian plain text about the program, the computer, the models,
// the settings and the recent log, saved to a file and offered to the user's mail program.
// Its headings are fixed texts and are never translated; only the mail sentence and the error
// texts pass through `t`. It carries provider ids that have a key, never a key.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/system_facts.h"
#include "store/settings.h"
#include "util/clock.h"
#include "util/percent_encoding.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kReportPlatform = "Linux";
inline constexpr std::string_view kSupportAddress = "support@morvane.app";

// Everything the report shows, gathered by the caller from AppState and the services.
struct ReportFacts {
  std::string version;                         // the running version
  std::string system_line;                     // system_info_line
  std::vector<std::string> downloaded_models;  // whisper catalogue ids in catalogue order
  // The main engine slot: a whisper model id or "gigaam"; none when empty.
  std::optional<std::string> main_engine;
  bool gigaam_loaded = false;  // the second engine slot holds an engine
  bool local_llm_ready = false;
  std::vector<std::string> providers_with_keys;         // ids only
  std::optional<std::vector<std::string>> microphones;  // none when the list cannot be read
  std::optional<std::string> hotkey_error;
  Settings settings;
  std::vector<std::string> log_lines;  // oldest first
  std::string gpu_report;
};

// "Linux <name> <version> · <processor> · потоков <n> · память <x.y> ГБ".
std::string system_info_line(const SystemFacts& system);
std::string build_report(const ReportFacts& facts);

// "Morvane-report-%Y-%m-%d_%H-%M.txt" of a local time.
std::string report_file_name(const std::tm& local_time);

struct ReportEnv {
  Opener& opener;
  Dialogs& dialogs;
  SystemFacts& system;
  Clock& clock;
  std::function<ReportFacts()> gather;  // reads the program's state; never fails
  std::string support_address = std::string(kSupportAddress);
};

// Writes the report (after the user's note) to the Downloads folder, shows it in its folder and
// opens a mail message to the support address.
Status send_report(const ReportEnv& env, std::string_view note);
// Asks for a file with the save dialog and writes the report there; false when cancelled.
Result<bool> save_report(const ReportEnv& env);

}  // namespace morvane
