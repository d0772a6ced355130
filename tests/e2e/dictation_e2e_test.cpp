// One dictation end to end on a real desktop the test starts itself: Xvfb with a window manager
// and a session bus, a private PulseAudio server whose default input is a pipe the test feeds,
// a GTK text window, and the program with the tiny GigaAM model in a fresh data folder. The
// Ctrl+Win chord is held with XTest while a tone the model knows plays into the microphone; after
// the release the recognised words must be in the text field and in "history.json". Everything
// started is stopped at the end, also after a failure; when something cannot start, the test
// fails.
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/pulse_rig.h"
#include "platform/linux/env.h"
#include "platform/linux/x11_windows.h"
#include "speech/gigaam.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/tiny_gigaam.h"
#include "support/xvfb.h"

// Last: it removes Xlib's macros, which would clash with the headers above.
#include "support/xtest.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Polls until `ready` or `limit` has passed (a loaded machine starts the desktop slowly).
template <class F>
bool eventually(F ready, std::chrono::seconds limit = 30s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms)) {
    if (ready()) return true;
  }
  return ready();
}

// 0.6 s of a 1 kHz tone, 0.6 s of silence and the tone again, at 16 kHz: two words of the tiny
// model with little voiced time, so the pipeline takes the first recognition.
std::vector<float> spoken_samples() {
  std::vector<float> s(28800, 0.0f);
  for (size_t i = 0; i < s.size(); ++i) {
    if (i >= 9600 && i < 19200) continue;
    s[i] = 0.5f * float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 16000.0));
  }
  return s;
}

std::string to_pcm(const std::vector<float>& samples) {
  std::string pcm;
  for (float v : samples) {
    const auto q = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    pcm.append(reinterpret_cast<const char*>(&q), sizeof q);
  }
  return pcm;
}

std::string lower_ascii(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The desktop with the program on it, torn down in reverse order.
struct Desktop {
  TempDir root;
  fs::path data_dir;
  std::string error;
  std::unique_ptr<PulseRig> pulse;
  std::unique_ptr<Xvfb> xvfb;
  pid_t bus = -1, wm = -1, window = -1, program = -1;

  Desktop() {
    fs::create_directories(root / "run");
    chmod((root / "run").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("HOME", root.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("MORVANE_UPDATE_FEED", "http://127.0.0.1:9/windows/latest.json", 1);
    unsetenv("NO_AT_BRIDGE");
    data_dir = root / "data" / "app.morvane.desktop";
    error = start_services();
  }

  ~Desktop() {
    stop(program);
    stop(window);
    stop(wm);
    stop(bus);
    xvfb.reset();
    pulse.reset();
  }

  std::string start_services() {
    pulse = std::make_unique<PulseRig>();
    if (!pulse->ready()) return "PulseAudio did not start: " + pulse->log();
    setenv("PULSE_SERVER", pulse->server().c_str(), 1);
    xvfb = std::make_unique<Xvfb>();
    if (xvfb->display().empty()) return "Xvfb did not start";
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    std::string address =
        start_with_line({"dbus-daemon", "--session", "--nofork", "--print-address"}, bus, true);
    if (address.empty()) return "the session bus did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    wm = start({"openbox", "--sm-disable"});
    if (wm <= 0) return "openbox did not start";
    return "";
  }

  std::string program_log() const { return read_file(root / "program.log"); }
  std::string field() const { return read_file(root / "field.txt"); }
};

class DictationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(desk_.error.empty()) << desk_.error; }

  // The text window, up and in front.
  void open_text_window() {
    desk_.window = start({MORVANE_TEXT_WINDOW, (desk_.root / "field.txt").string()});
    ASSERT_GT(desk_.window, 0);
    linux_os::X11AppWindows windows(linux_os::process_env());
    ASSERT_TRUE(eventually([&] {
      WindowHandle front = windows.foreground_window();
      return front != kNoWindow && windows.window_exe_name(front) == "desktop_text_window";
    })) << "the text window did not come to the front";
  }

  // The program in the background, with GigaAM on and the tiny model in its data folder; ready
  // once the model is loaded and warmed up.
  void start_program() {
    install_tiny_gigaam(desk_.data_dir, 257);
    write_file(desk_.data_dir / "settings.json",
               R"({"gigaam": true, "onboarded": true, "sounds": false, "auto_update": false})");
    desk_.program = start({MORVANE_PROGRAM, "--background"}, (desk_.root / "program.log").string());
    ASSERT_GT(desk_.program, 0);
    ASSERT_TRUE(eventually([&] {
      return desk_.program_log().find("model gigaam ready") != std::string::npos;
    })) << desk_.program_log();
  }

  // What the tiny model makes of the samples, straight from the model files.
  std::string expected_words(const std::vector<float>& samples) {
    auto model = load_gigaam_model(desk_.data_dir, 2);
    if (!model) return "model: " + model.error();
    auto text = transcribe_clip_gigaam(**model, samples);
    return text ? *text : "recognition: " + text.error();
  }

  // Presses or releases keys through XTest, as the user's keyboard would.
  static void keys(Display* d, std::initializer_list<KeySym> syms, bool down) {
    for (KeySym sym : syms) XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? 1 : 0, 0);
    XSync(d, 0);
  }

  // Whether the program records from the microphone: a stream on a source that a client owns
  // (a filter source's own stream on its master has none).
  bool recording() const {
    return desk_.pulse->run(
        {"sh", "-c", "pactl list short source-outputs | awk '$3 != \"-\"' | grep -q ."});
  }

  // Holds the Ctrl+Win chord while `speak` plays the words; false when no recording started.
  bool dictate(const std::function<void()>& speak) {
    Display* d = XOpenDisplay(desk_.xvfb->display().c_str());
    if (!d) return false;
    keys(d, {XK_Control_L, XK_Super_L}, true);
    const bool opened = eventually([&] { return recording(); }, 10s);
    if (opened) {
      speak();
      std::this_thread::sleep_for(800ms);  // the hold lasts well over the push-to-talk limit
    }
    keys(d, {XK_Super_L, XK_Control_L}, false);
    XCloseDisplay(d);
    return opened;
  }

  std::string history() const { return read_file(desk_.data_dir / "history.json"); }

  Desktop desk_;
};

TEST_F(DictationEndToEnd, TheHeldChordDictatesIntoTheFieldAndTheHistory) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_text_window());
  const std::vector<float> samples = spoken_samples();
  const std::string words = expected_words(samples);
  ASSERT_TRUE(words.starts_with("w")) << words;

  ASSERT_TRUE(dictate([&] { EXPECT_TRUE(desk_.pulse->feed_microphone(to_pcm(samples))); }))
      << "the chord did not open the microphone\n"
      << desk_.program_log();

  // The text chain starts the sentence with a capital; the field held nothing before.
  EXPECT_TRUE(eventually([&] { return lower_ascii(desk_.field()) == words; }))
      << "field: '" << desk_.field() << "', words: '" << words << "'\n"
      << desk_.program_log();
  const std::string entry = "\"text\":\"" + desk_.field() + "\"";
  EXPECT_TRUE(eventually([&] { return history().find(entry) != std::string::npos; }, 10s))
      << history();
}

// A desktop's own keyboard shortcut runs "morvane --toggle": the second start hands the option
// to the running copy, which starts the dictation, and the next one stops it.
TEST_F(DictationEndToEnd, ASecondStartWithToggleStartsAndStopsADictation) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_text_window());
  const std::vector<float> samples = spoken_samples();
  const std::string words = expected_words(samples);
  ASSERT_TRUE(words.starts_with("w")) << words;
  auto toggle = [&] {
    pid_t second = start({MORVANE_PROGRAM, "--toggle"}, (desk_.root / "second.log").string());
    int status = -1;
    EXPECT_TRUE(second > 0 && waitpid(second, &status, 0) == second && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0)
        << "the second start did not end with 0";
  };

  toggle();
  ASSERT_TRUE(eventually([&] { return recording(); })) << "--toggle did not open the microphone\n"
                                                       << desk_.program_log();
  EXPECT_TRUE(desk_.pulse->feed_microphone(to_pcm(samples)));
  std::this_thread::sleep_for(800ms);  // the words reach the recording in real time
  toggle();
  EXPECT_TRUE(eventually([&] { return lower_ascii(desk_.field()) == words; }))
      << "field: '" << desk_.field() << "', words: '" << words << "'\n"
      << desk_.program_log();
  EXPECT_FALSE(recording());
}

// A virtual microphone (a remap of the default output's monitor, as noise-suppression programs
// make one) fed by a program that plays the words into that output in real time.
TEST_F(DictationEndToEnd, AVirtualMicrophoneOnTheOutputDictatesIntoTheHistory) {
  ASSERT_TRUE(desk_.pulse->run({"pactl", "load-module", "module-remap-source",
                                "master=testsink.monitor", "source_name=vmic"}));
  ASSERT_TRUE(desk_.pulse->run({"pactl", "set-default-source", "vmic"}));
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_text_window());
  const fs::path raw = desk_.root / "words.raw";
  write_file(raw, to_pcm(spoken_samples()));

  ASSERT_TRUE(dictate([&] {
    std::this_thread::sleep_for(300ms);  // past the first audio the server delivers
    EXPECT_TRUE(
        desk_.pulse->run({"paplay", "--raw", "--format=s16le", "--rate=16000", "--channels=1",
                          "--latency-msec=20", "-d", "testsink", raw.string()}));
  })) << "the chord did not open the microphone\n"
      << desk_.program_log();

  EXPECT_TRUE(eventually([&] { return !desk_.field().empty(); })) << desk_.program_log();
  const std::string entry = "\"text\":\"" + desk_.field() + "\"";
  EXPECT_TRUE(eventually([&] { return history().find(entry) != std::string::npos; }, 10s))
      << history() << "\n"
      << desk_.program_log();
}

}  // namespace
}  // namespace morvane::test
