/*
 * Builds the desktop for a dictation, runs the program on it and reads back what it wrote. The
 * constructor sets the environment before it starts anything, because each child process inherits
 * it; PulseAudio, the display and the session bus then follow, each adding its address for the
 * ones after it. Failures are returned as text, with an empty string for success. Callers check
 * error(), then call start_program() and open_text_window() before dictating. The destructor stops
 * the clients before their servers.
 */
#include "e2e/dictation_desk.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "platform/linux/env.h"
#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_windows.h"
#include "platform/linux/x11_windows.h"
#include "speech/gigaam.h"
#include "support/eventually.h"
#include "support/processes.h"
#include "support/tiny_gigaam.h"

// Last: it removes Xlib's macros, which would clash with the headers above.
#include "support/xtest.h"

namespace morvane::test {

namespace fs = std::filesystem;

std::vector<float> spoken_samples() {
  std::vector<float> s(28800, 0.0f);
  for (size_t i = 0; i < s.size(); ++i) {
    // At 16000 samples a second, 9600 samples are 0.6 s, so the gap is the middle third of 28800.
    // It spans 600 whole periods of the tone, which therefore restarts at phase zero.
    if (i >= 9600 && i < 19200) continue;
    s[i] = 0.5f * float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 16000.0));
  }
  return s;
}

std::string to_pcm(const std::vector<float>& samples) {
  std::string pcm;
  for (float v : samples) {
    // Clamping comes before scaling so that the result fits 16 bits: 0.5 becomes 16384, 2.0
    // becomes 32767 and -1.0 becomes -32767.
    const auto q = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    pcm.append(reinterpret_cast<const char*>(&q), sizeof q);
  }
  return pcm;
}

namespace {

// Presses or releases keys through XTest, as the user's keyboard would.
void keys(Display* d, std::initializer_list<KeySym> syms, bool down) {
  for (KeySym sym : syms) XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? 1 : 0, 0);
  // Flushes the requests and waits until the server has processed them; dictate() relies on this
  // when it takes the release time.
  XSync(d, 0);
}

}  // namespace

DictationDesk::DictationDesk(DeskSession session) : session_(session) {
  fs::create_directories(root_ / "run");
  // The XDG rules want the runtime folder open to its owner alone.
  chmod((root_ / "run").c_str(), 0700);
  fs::create_directories(temp_dir());
  setenv("TMPDIR", temp_dir().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  setenv("HOME", root_.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  setenv("LANG", "C.UTF-8", 1);
  setenv("MORVANE_UPDATE_FEED", "http://127.0.0.1:9/windows/latest.json", 1);
  unsetenv("NO_AT_BRIDGE");
  data_dir_ = root_ / "data" / "app.morvane.desktop";
  error_ = start_services();
}

// The program and the text window go first, while the bus, display and sound server they are
// connected to still run.
DictationDesk::~DictationDesk() {
  stop(program_);
  stop(window_);
  stop(wm_);
  stop(bus_);
  xvfb_.reset();
  sway_.reset();
  pulse_.reset();
}

std::string DictationDesk::start_services() {
  pulse_ = std::make_unique<PulseRig>();
  if (!pulse_->ready()) return "PulseAudio did not start: " + pulse_->log();
  setenv("PULSE_SERVER", pulse_->server().c_str(), 1);
  const std::string desktop = session_ == DeskSession::X11 ? start_x11() : start_wayland();
  if (!desktop.empty()) return desktop;
  // The bus starts after the desktop so that services it launches inherit the display variables.
  // With --nofork the daemon stays the direct child, so bus_ remains the pid to stop.
  std::string address =
      start_with_line({"dbus-daemon", "--session", "--nofork", "--print-address"}, bus_, true);
  if (address.empty()) return "the session bus did not start";
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (session_ == DeskSession::X11) {
    wm_ = start({"openbox", "--sm-disable"});
    if (wm_ <= 0) return "openbox did not start";
  }
  return "";
}

std::string DictationDesk::start_x11() {
  xvfb_ = std::make_unique<Xvfb>();
  if (xvfb_->display().empty()) return "Xvfb did not start";
  setenv("DISPLAY", xvfb_->display().c_str(), 1);
  return "";
}

std::string DictationDesk::start_wayland() {
  sway_ = std::make_unique<HeadlessSway>();
  if (!sway_->error().empty()) return sway_->error();
  setenv("WAYLAND_DISPLAY", sway_->display().c_str(), 1);
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  setenv("GDK_BACKEND", "wayland", 1);
  // Without DISPLAY no program can fall back to an X server of the caller's own session.
  unsetenv("DISPLAY");
  return "";
}

std::string DictationDesk::start_program() {
  // The model and the settings must be in place before the program starts; expected_words() later
  // loads the same model files.
  install_tiny_gigaam(data_dir_, 257);
  write_file(data_dir_ / "settings.json",
             R"({"gigaam": true, "onboarded": true, "sounds": false, "auto_update": false})");
  program_ = start({MORVANE_PROGRAM, "--background"}, (root_ / "program.log").string());
  if (program_ <= 0) return "the program did not start";
  if (!eventually([&] { return program_log().find("model gigaam ready") != std::string::npos; })) {
    return "the model was not ready in time:\n" + program_log();
  }
  return "";
}

std::string DictationDesk::open_text_window() {
  window_ = start({MORVANE_TEXT_WINDOW, (root_ / "field.txt").string()});
  if (window_ <= 0) return "the text window did not start";
  return text_window_in_front() ? "" : "the text window did not come to the front";
}

bool DictationDesk::text_window_in_front() {
  // Declared before `windows`, so it is destroyed after it: the Wayland window list is opened on
  // this connection.
  std::unique_ptr<linux_os::WaylandConnection> wayland;
  std::unique_ptr<AppWindows> windows;
  std::string name = "desktop_text_window";
  if (session_ == DeskSession::X11) {
    windows = std::make_unique<linux_os::X11AppWindows>(linux_os::process_env());
  } else {
    // A Wayland program goes by its app id.
    name = "morvane-text-window";
    auto connection = linux_os::WaylandConnection::open(linux_os::process_env());
    if (!connection) return false;
    wayland = std::move(*connection);
    auto toplevels = linux_os::WaylandAppWindows::open(*wayland);
    if (!toplevels) return false;
    windows = std::move(*toplevels);
  }
  return eventually([&] {
    WindowHandle w = windows->foreground_window();
    return w != kNoWindow && windows->window_exe_name(w) == name;
  });
}

// Errors come back in the same string as the words. Their prefixes, "model: " and "recognition: ",
// do not begin with "w", so the tests' check for that letter catches them. Needs the model that
// start_program() installs.
std::string DictationDesk::expected_words(const std::vector<float>& samples) const {
  auto model = load_gigaam_model(data_dir_, 2);
  if (!model) return "model: " + model.error();
  auto text = transcribe_clip_gigaam(**model, samples);
  return text ? *text : "recognition: " + text.error();
}

bool DictationDesk::recording() const {
  // The third column is the owning client, with "-" for none. A line "7 1 42" passes awk and makes
  // grep succeed; with only "3 1 -" nothing is left and the command fails.
  return pulse_->run(
      {"sh", "-c", "pactl list short source-outputs | awk '$3 != \"-\"' | grep -q ."});
}

// For the X11 session only, as xvfb_ is not set in the Wayland one.
bool DictationDesk::dictate(const std::function<void()>& speak, std::chrono::milliseconds hold,
                            std::chrono::steady_clock::time_point* released) {
  Display* d = XOpenDisplay(xvfb_->display().c_str());
  if (!d) return false;
  keys(d, {XK_Control_L, XK_Super_L}, true);
  const bool opened = eventually([&] { return recording(); });
  if (opened) {
    speak();
    std::this_thread::sleep_for(hold);
  }
  keys(d, {XK_Super_L, XK_Control_L}, false);
  if (released) *released = std::chrono::steady_clock::now();
  XCloseDisplay(d);
  return opened;
}

std::optional<int> DictationDesk::quit_program(std::vector<pid_t>& children,
                                               std::chrono::seconds limit) {
  // Taken before the signal: once the program has ended, its children get another parent and can
  // no longer be found from its pid.
  children = live_descendants(program_);
  if (kill(program_, SIGTERM) != 0) return std::nullopt;
  int status = -1;
  if (!eventually([&] { return waitpid(program_, &status, WNOHANG) == program_; }, limit)) {
    return std::nullopt;
  }
  // The pid has been reaped and the system may reuse it, so the destructor must not get it. After
  // a timeout program_ keeps its value and the destructor still stops the program.
  program_ = -1;
  return status;
}

bool DictationDesk::second_start(const std::string& option) const {
  std::string program = MORVANE_PROGRAM;
  char* argv[] = {program.data(), const_cast<char*>(option.c_str()), nullptr};
  pid_t second = -1;
  int status = -1;
  // waitpid() has no time limit here, so the call lasts as long as the second copy runs.
  return posix_spawn(&second, program.c_str(), nullptr, nullptr, argv, environ) == 0 &&
         waitpid(second, &status, 0) == second && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Read afresh on each call, like field() and history(), so that eventually() can poll it while the
// program writes.
std::string DictationDesk::program_log() const {
  return read_file(root_ / "program.log");
}
std::string DictationDesk::field() const {
  return read_file(root_ / "field.txt");
}
std::string DictationDesk::history() const {
  return read_file(data_dir_ / "history.json");
}

}  // namespace morvane::test
