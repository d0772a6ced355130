// The update cycle: check the signed feed, download and verify a newer package, keep it pending,
// offer a restart once the user is idle, and hand the package to the installer.
//
// The shared state is `UpdateCycle` (the pending slot and two flags). The cycle reaches the pages
// and the window "restart" through PageWindows, and everything else it does to the program (tray,
// notices, sounds, quitting) through `UpdateHost`.
// Threads: the loop and the checks run on the caller's task; the offer, the prompt, the reminder
// and the installer each run on a thread started through UpdateHost::spawn_thread. The cycle and
// its UpdateEnv must outlive every thread started for them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"
#include "platform/page_windows.h"
#include "platform/updater_install.h"
#include "services/program_services.h"
#include "store/settings.h"
#include "update/pending_update.h"
#include "update/update_feed.h"
#include "util/clock.h"
#include "util/http_client.h"
#include "util/result.h"

namespace morvane {

// The updater's settings from the application context.
struct UpdaterConfig {
  std::vector<std::string> endpoints;  // feed addresses, asked in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  std::string install_mode = "passive";
};

// Reads the "updater" entry of the context's plug-in settings: "endpoints", "pubkey" and
// "windows"/"installMode". Missing or ill-typed members keep their defaults.
UpdaterConfig updater_config_from_plugin_settings(const nlohmann::ordered_json& plugin_settings);

inline constexpr std::string_view kUpdateFeedVariable = "MORVANE_UPDATE_FEED";
inline constexpr std::string_view kInsecureEndpointError =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kNoReleaseError =
    "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kSelfUpdateOffError =
    "this build is updated by the system's package manager";

inline constexpr std::chrono::seconds kFirstCheckDelay{20};
inline constexpr std::chrono::seconds kCheckInterval{86400};
inline constexpr std::chrono::seconds kRemindInterval{7200};
inline constexpr std::chrono::seconds kIdlePoll{2};

// Limits of every update request, so a stalled transfer fails instead of blocking every later
// check: the connection must come up in time, the transfer may not crawl below the low speed
// for long, and no body may exceed the size cap.
inline constexpr std::chrono::milliseconds kUpdateConnectTimeout{30'000};
inline constexpr long kUpdateLowSpeedBytes = 1024;
inline constexpr std::chrono::seconds kUpdateLowSpeedTime{60};
inline constexpr uint64_t kMaxUpdatePackageBytes = 512ull << 20;

// The tray item `restart` and the tray tooltip while an update waits (Russian source text).
inline constexpr std::string_view kUpdateReadyText = "Новая версия готова, перезапустите Morvane";
inline constexpr std::string_view kRestartWindowLabel = "restart";
inline constexpr std::string_view kUpdateReadyEvent = "update-ready";
inline constexpr std::string_view kRestartSound = "Windows Notify System Generic.wav";

struct UpdateOutcome {
  enum class Kind {
    UpToDate,  // no newer release
    Busy,      // another check is running; this one did nothing and announces nothing
    Failed,    // `error` says why
    Ready,     // a verified package is pending; `info` describes it
  };
  Kind kind = Kind::UpToDate;
  std::string error;
  UpdateInfo info;
};

// What the cycle needs from the rest of the program.
class UpdateHost {
 public:
  explicit UpdateHost(ProgramServices& services) : services_(services) {}
  virtual ~UpdateHost() = default;

  // The settings, the state broadcast, the notices, the sounds and the threads.
  ProgramServices& services() const { return services_; }

  virtual bool dictation_idle() = 0;     // the dictation phase is Idle
  virtual bool meeting_recording() = 0;  // a meeting recording runs
  virtual void show_main_window() = 0;

  // Inserts the prepared tray item `restart` at the top of the menu, when the menu is built.
  virtual void add_tray_restart_item() = 0;
  virtual void set_tray_tooltip(const std::string& text) = 0;  // skipped without a tray icon

  // Stops a running meeting recording and dictation and waits until both have ended.
  virtual void wait_for_idle_before_quit() = 0;
  virtual void stop_llm_server() = 0;
  virtual void exit_program(int code) = 0;

 private:
  ProgramServices& services_;
};

// The shared state of the cycle.
struct UpdateCycle {
  PendingUpdate pending;
  std::atomic<bool> update_check_running{false};
  std::atomic<bool> restart_offered{false};
};

// How the new version is started once its package is installed: the installed program with the
// running copy's arguments and the extra environment the new copy needs.
struct RestartCommand {
  std::string program;  // empty: nothing is started
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
};

// The environment variable's value, read now; none when unset.
std::optional<std::string> read_update_feed_override();

struct UpdateEnv {
  HttpClient& http;
  Clock& clock;
  UpdaterInstall& installer;
  PageWindows& windows;
  UpdateHost& host;
  UpdaterConfig config;
  std::string current_version;  // the running program's version
  std::string platform_key = std::string(kUpdatePlatformKey);
  // Read at every check; replaces the configured endpoints when it holds an absolute address.
  std::function<std::optional<std::string>()> feed_override = read_update_feed_override;
  // Off in a build made for a distribution, whose package manager brings new versions: no
  // check reaches the feed and nothing is downloaded or installed.
  bool self_update = true;
  // Lets a test feed on http://127.0.0.1 through. Nothing in the program sets it.
  bool allow_loopback_http_for_tests = false;
  // Starts the new version after an install; without it the program only ends.
  ProcessLauncher* processes = nullptr;
  RestartCommand restart;
};

// One check, shared by the loop, the tray item and the host command.
UpdateOutcome check_and_download_update(UpdateCycle& cycle, const UpdateEnv& env);

// Checks 20 s after the start, then every 86400 s while `auto_update` is on, until `stop` is set
// (whoever sets it then calls env.clock.wake_all()). Returns at once without self-update.
void run_update_loop(UpdateCycle& cycle, const UpdateEnv& env, const std::atomic<bool>& stop);
// The tray item check_update.
void check_updates_now(UpdateCycle& cycle, const UpdateEnv& env);

void offer_restart_when_idle(UpdateCycle& cycle, const UpdateEnv& env);
void show_restart_prompt(UpdateCycle& cycle, const UpdateEnv& env);
void remind_restart_later(UpdateCycle& cycle, const UpdateEnv& env);
void install_update_worker(UpdateCycle& cycle, const UpdateEnv& env);
// Takes the pending update and starts its installer; on success the new version is started and
// the program ends. A failed start puts the package back.
Status install_update(UpdateCycle& cycle, const UpdateEnv& env);

// The prompt's sound volume: it sounds even with `sounds` off.
float restart_prompt_volume(const Settings& settings);

// Host commands. update_check: the pending update's info, none when up to date (or when another
// check is running), the error text on failure.
Result<std::optional<UpdateInfo>> update_check(UpdateCycle& cycle, const UpdateEnv& env);
void update_install(UpdateCycle& cycle, const UpdateEnv& env);
void restart_prompt_answer(UpdateCycle& cycle, const UpdateEnv& env, bool now);

}  // namespace morvane
