#include "run.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "ai/ai_host.h"
#include "app/dispatch.h"
#include "app/hotkey_host.h"
#include "app/main_window.h"
#include "app/quit.h"
#include "app/setup.h"
#include "app/shutdown.h"
#include "app/update_host.h"
#include "command_line.h"
#include "dictation/hotkey_loop.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/page_windows.h"
#include "platform/linux/updater_install.h"
#include "speech/compute_device.h"
#include "store/data_store.h"
#include "util/executor.h"
#include "util/http_client.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/program_files.h"
#include "util/threads.h"
#include "web/app_context.h"
#include "web/bridge_server.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStartFailed = "не удалось запустить Morvane";
constexpr std::string_view kSetupFailed = "Failed to setup app: ";
constexpr unsigned kAsyncWorkers = 4;
// Off in a build for a distribution, whose package manager brings new versions.
constexpr bool kSelfUpdate = MORVANE_SELF_UPDATE;
// Set for the copy that a quitting program starts after installing its update: that program's
// process id.
constexpr const char* kReplacedCopyVariable = "MORVANE_REPLACED_COPY";
// How long the new copy waits for the old one: its ordered end and a margin.
constexpr std::chrono::milliseconds kReplacedCopyWait = kShutdownLimit + std::chrono::seconds(5);
// How long the program waits at quit for its threads to finish what they do.
constexpr std::chrono::seconds kThreadsAtQuit{2};

// The windows on a desktop without a window system: records whose pages the bridge serves to
// whoever opens their addresses. The requests that decide whether a window is seen (show, hide,
// unminimize, set_focus) are logged as "window: <request> <label>", so whoever runs the program
// can follow the windows; standard output carries only the address line.
class ProgramWindows final : public HeadlessPageWindows {
 public:
  using HeadlessPageWindows::HeadlessPageWindows;

 protected:
  Status before_request(std::string_view request, std::string_view label) override {
    if (request == "show" || request == "hide" || request == "unminimize" ||
        request == "set_focus") {
      log_line("window: " + std::string(request) + " " + std::string(label));
    }
    return {};
  }
};

// Libraries may start threads before main (WebKit's script engine does), and those threads do
// not block the quit signals. A signal that lands on one is noted and handed on to the watcher
// thread; one that comes before the watcher runs is found by the watcher when it starts.
struct QuitSignalRelay {
  std::atomic<pid_t> watcher{0};
  std::atomic<int> pending{0};
};
QuitSignalRelay g_quit_relay;  // reached from a signal handler, which has no other way in

void relay_quit_signal(int sig) {
  g_quit_relay.pending.store(sig);
  if (pid_t to = g_quit_relay.watcher.load(); to != 0) syscall(SYS_tgkill, getpid(), to, sig);
}

// The signals that quit in order: SIGTERM, SIGINT and SIGHUP (the session or terminal went
// away).
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The quit signals, blocked before any thread of the program starts so that every thread
// inherits the mask and only the signal watcher receives them.
sigset_t block_quit_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kQuitSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction relay {};
  relay.sa_handler = relay_quit_signal;
  relay.sa_flags = SA_RESTART;
  for (int sig : kQuitSignals) sigaction(sig, &relay, nullptr);
  return set;
}

// The first quit signal quits in order, as the tray item does; later ones change nothing.
// The watcher's thread is joined when the program ends: a signal sent to the thread itself,
// after `ending_` is set, releases its wait.
class QuitSignalWatcher {
 public:
  QuitSignalWatcher(sigset_t set, AppHandle app) {
    thread_ = start_named_thread("quit signals", [this, set, app = std::move(app)] {
      g_quit_relay.watcher.store(static_cast<pid_t>(syscall(SYS_gettid)));
      int sig = g_quit_relay.pending.exchange(0);
      if (sig == 0 && sigwait(&set, &sig) != 0) return;
      if (ending_.load()) return;
      log_line("quit: signal " + std::to_string(sig));
      quit_app(app);
    });
  }
  QuitSignalWatcher(const QuitSignalWatcher&) = delete;
  QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;
  ~QuitSignalWatcher() {
    ending_.store(true);
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
    g_quit_relay.watcher.store(0);
  }

 private:
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

// The pages' web storage in the program's data folder and their web cache in its cache folder
// (both named after the application id); WebKit's defaults when a folder is unknown.
linux_os::WebStorageFolders web_storage_folders(const SystemFacts& facts) {
  Result<fs::path> data = user_data_dir(facts);
  Result<fs::path> cache = facts.known_folder(KnownFolder::Cache);
  if (!data || !cache) return {};
  return {*data / "webkit", *cache / kDataFolderName / "webkit"};
}

// Real windows when the desktop has a window system, else the headless ones.
std::unique_ptr<PageWindows> make_windows(linux_os::LinuxPlatform& desktop, PageChannel& pages) {
  if (desktop.ui()) {
    return desktop.make_page_windows(pages, web_storage_folders(*desktop.platform().system));
  }
  return std::make_unique<ProgramWindows>(pages);
}

// The copy started by the previous version after an update waits until that version has ended,
// so that it claims the single-instance place itself instead of handing its start to a program
// that is going away. The variable is not passed on to this copy's children.
void wait_for_replaced_copy() {
  const char* value = std::getenv(kReplacedCopyVariable);
  if (value == nullptr) return;
  const std::string text = value;
  unsetenv(kReplacedCopyVariable);
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return;
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, std::stoi(text), 0));
  if (pidfd < 0) return;  // already ended
  log_line("start: waiting for the previous version to end");
  pollfd ended{pidfd, POLLIN, 0};
  if (poll(&ended, 1, static_cast<int>(kReplacedCopyWait.count())) == 0) {
    log_line("start: the previous version is still running");
  }
  close(pidfd);
}

// The new version after an update: the program at the path this one was started from, with the
// same arguments, told to wait for this copy's end.
RestartCommand restart_command(const std::vector<std::string>& args) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || args.empty()) return {};
  return {exe.string(),
          {args.begin() + 1, args.end()},
          {{kReplacedCopyVariable, std::to_string(getpid())}}};
}

int start_failed(const std::string& error) {
  log_line(std::string(kStartFailed) + ": " + error);
  return 1;
}

// Second starts hand their arguments to the loop, but only once the setup step is queued: a
// second start that arrives earlier waits here, so the setup step always runs first.
class SecondStarts {
 public:
  SecondStarts(EventLoop& loop, const AppHandle& app) : loop_(loop), app_(app) {}

  void arrived(InstanceArgs second) {
    std::lock_guard lock(mu_);
    if (open_) return hand_over(std::move(second));
    early_.push_back(std::move(second));
  }
  // Called right after the setup step was posted.
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    for (InstanceArgs& second : early_) hand_over(std::move(second));
    early_.clear();
  }

 private:
  void hand_over(InstanceArgs second) {
    loop_.post([&app = app_, second = std::move(second)] {
      on_second_instance(app, second.args, second.working_dir);
    });
  }

  EventLoop& loop_;
  const AppHandle& app_;  // set before the loop runs any job
  std::mutex mu_;
  bool open_ = false;
  std::vector<InstanceArgs> early_;
};

// The program's pages may call the host commands; synchronous ones run on the event loop, in the
// order they arrive, after the setup step.
InvokeHandler loop_invoke_handler(EventLoop& loop, const AppHandle& app) {
  return [&loop, app](Invocation& call) {
    if (app->dispatcher().find(call.command) == nullptr) return false;
    loop.post([app, call]() mutable { invoke_handler(app, call); });
    return true;
  };
}

// When the loop is ready: the configured windows (hidden), then the setup step. The address of
// "main" is printed once the program is ready for its pages.
void on_ready(const AppContext& context, PageWindows& windows, const AppHandle& app,
              EventLoop& loop, const SetupOptions& options) {
  auto fail = [&loop](const std::string& error) {
    log_line(std::string(kSetupFailed) + error);
    loop.request_exit(1);
  };
  for (const WindowDefinition& window : context.config.windows) {
    if (!window.create) continue;
    if (Status made = windows.create(window); !made) return fail(made.error());
  }
  if (Status ready = setup_app(app, options); !ready) return fail(ready.error());
  std::cout << "Morvane: " << windows.page_address(kMainWindowLabel) << std::endl;
}

// Ends the process with the exit code when the ordered end overruns its limit: a subsystem that
// does not stop must not keep a quit from ending.
class ShutdownDeadline {
 public:
  ShutdownDeadline(Clock& clock, int code) : clock_(clock) {
    thread_ = start_named_thread("quit deadline", [this, code] {
      if (clock_.wait_for(kShutdownLimit, [this] { return done_.load(); })) return;
      log_line("quit: the ordered end took longer than " + std::to_string(kShutdownLimit.count()) +
               " s; ending now");
      std::fflush(nullptr);
      std::_Exit(code);
    });
  }
  ShutdownDeadline(const ShutdownDeadline&) = delete;
  ShutdownDeadline& operator=(const ShutdownDeadline&) = delete;
  ~ShutdownDeadline() {
    done_.store(true);
    clock_.wake_all();
    thread_.join();
  }

 private:
  Clock& clock_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Stops every subsystem in order (held to the deadline), closes the pages and ends the process.
// Threads that sleep for hours (update reminders, watchers) are not waited for.
[[noreturn]] void end_process(const AppHandle& app, BridgeServer& bridge, int code) {
  {
    ShutdownDeadline deadline(app->clock(), code);
    shut_down_program(app, kThreadsAtQuit);
    bridge.stop();
  }
  std::fflush(nullptr);
  std::_Exit(code);
}

// --help and --version print to standard output and end with 0; an unknown option is named on
// standard error and ends with 2. The texts follow the desktop's language.
int answer_command_line(const CommandLine& line) {
  const InterfaceLanguage language("");
  switch (line.action) {
    case CommandLine::Action::Help:
      std::cout << usage_text() << std::flush;
      return 0;
    case CommandLine::Action::Version:
      std::cout << "Morvane " MORVANE_VERSION << std::endl;
      return 0;
    default:
      std::cerr << unknown_option_text(line.unknown) << std::endl;
      return 2;
  }
}

}  // namespace

void on_run_event(const AppHandle& app, RunEvent event) {
  if (event == RunEvent::Exit && app->has_state()) stop_llm_server(app->state().ai);
}

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const CommandLine command_line = parse_command_line(args);
  if (command_line.action != CommandLine::Action::Run) return answer_command_line(command_line);
  wait_for_replaced_copy();
  sigset_t quit_signals = block_quit_signals();
  // The log's ring from the first line on; the App holds it once it exists.
  auto log = std::make_unique<LogRing>();
  log_line("start: Morvane " MORVANE_VERSION);
  EventLoop loop;
  AppHandle app;
  SecondStarts second_starts(loop, app);  // outlives the single-instance service below

  // The speech engine's environment, before any engine is loaded.
  install_whisper_log_hook();

  // The desktop's services; the autostart entry starts the program with "--background".
  const bool headless = command_line.headless;
  auto desktop = linux_os::make_linux_platform({std::string(kDataFolderName),
                                                "Morvane",
                                                {std::string(kBackgroundFlag)},
                                                !headless,
                                                "morvane"});
  if (!desktop) return start_failed(desktop.error());
  const Platform platform = (*desktop)->platform();

  // The context is built on a thread with an 8 MiB stack; a fault inside it ends the process
  // with 101. A thread that cannot be started ends the program with that error alone.
  auto context = run_context_thread(embedded_asset_table());
  if (!context) {
    log_line(context.error());
    return 1;
  }

  // One running copy per user: a second start hands over its arguments and ends here.
  std::error_code ec;
  InstanceArgs self{args, fs::current_path(ec).string()};
  auto role = platform.single_instance->acquire(
      kDataFolderName, self,
      [&second_starts](InstanceArgs second) { second_starts.arrived(std::move(second)); });
  if (!role) return start_failed(role.error());
  if (*role == InstanceRole::Secondary) return 0;

  BridgeServer bridge(*context);
  if (Status started = bridge.start(); !started) return start_failed(started.error());
  std::unique_ptr<PageWindows> page_windows = make_windows(**desktop, bridge);
  PageWindows& windows = *page_windows;
  Executor executor(kAsyncWorkers);
  std::unique_ptr<HttpClient> http = make_curl_client();
  auto data_folder = [&platform] { return user_data_dir(*platform.system); };
  Result<fs::path> data_dir = data_folder();
  LinuxUpdaterInstall installer(data_dir.value_or(fs::path()) / "updates", *platform.processes);
  Platform full = platform;
  full.windows = &windows;
  full.http = http.get();
  full.updater = &installer;
  app = std::make_shared<App>(AppServices{full, &executor, std::move(log)});

  // The update cycle.
  ProgramUpdateHost update_host(app);
  UpdateEnv update_env{*http,
                       app->clock(),
                       installer,
                       windows,
                       update_host,
                       updater_config_from_plugin_settings(context->config.plugin_settings),
                       context->config.version};
  update_env.self_update = kSelfUpdate;
  update_env.processes = platform.processes;
  update_env.restart = restart_command(args);
  app->set_update_env(std::make_shared<const UpdateEnv>(std::move(update_env)));
  platform.shortcuts->set_handler(
      [actions = program_hotkey_actions(app)](const Shortcut& shortcut, ShortcutState state) {
        handle_global_shortcut(actions, shortcut, state);
      });

  // The handlers: setup, window events, commands.
  SetupOptions options{data_folder, args, nullptr, std::nullopt};
  // llama.cpp's server ships with the program, in a folder of its own with its libraries.
  options.llm_engine = program_files().private_dir / "llama" / "llama-server";
  if (const auto& icon = context->default_window_icon) {
    options.window_icon = TrayImage{icon->width, icon->height, icon->rgba};
  }
  loop.post([&] { on_ready(*context, windows, app, loop, options); });
  second_starts.open();
  windows.set_window_event_handler([app](WindowEvent& event) { on_window_event(*app, event); });
  bridge.set_invoke_handler(loop_invoke_handler(loop, app));

  set_program_loop(*app, &loop);
  int code = 0;
  {
    QuitSignalWatcher signals(quit_signals, app);
    code = loop.run([&app](RunEvent event) { on_run_event(app, event); });
  }
  end_process(app, bridge, code);
}

}  // namespace morvane
