// A real desktop for whole dictations, started by the caller itself: Xvfb with a window manager
// (or a headless Wayland compositor) and a session bus, a private PulseAudio server whose default
// input is a pipe the caller feeds, a GTK text window that writes its field to a file, and the
// program with the tiny GigaAM model in a fresh data folder. Shared by the end-to-end test and the
// release-to-text benchmark. Everything started is stopped when the desk goes, also after a
// failure.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/pulse_rig.h"
#include "support/headless_sway.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace morvane::test {

// 0.6 s of a 1 kHz tone, 0.6 s of silence and the tone again, at 16 kHz: two words of the tiny
// model with little voiced time, so the pipeline takes the first recognition.
std::vector<float> spoken_samples();
// 16-bit little-endian PCM of the samples.
std::string to_pcm(const std::vector<float>& samples);

// The kind of desktop: X11 (Xvfb and openbox), or a Wayland session of a headless sway without
// XWayland, where the text window is a Wayland program and the program has no X display.
enum class DeskSession { X11, Wayland };

class DictationDesk {
 public:
  // Sets the process's desktop environment and starts the services.
  explicit DictationDesk(DeskSession session = DeskSession::X11);
  ~DictationDesk();
  DictationDesk(const DictationDesk&) = delete;
  DictationDesk& operator=(const DictationDesk&) = delete;

  // Empty when the services started, else why not.
  const std::string& error() const { return error_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // The program's temporary folder (its TMPDIR).
  std::filesystem::path temp_dir() const { return root_ / "tmp"; }
  const std::filesystem::path& root() const { return root_.path(); }
  PulseRig& pulse() { return *pulse_; }
  const std::string& display() const { return xvfb_->display(); }

  // The program in the background with GigaAM on and the tiny model in its data folder, ready
  // once the model is loaded and warmed up. Empty when it is, else why not.
  std::string start_program();
  // The text window, up and in front. Empty when it is, else why not.
  std::string open_text_window();
  // What the tiny model makes of the samples, straight from the model files.
  std::string expected_words(const std::vector<float>& samples) const;

  // Whether the program records from the microphone: a stream on a source that a client owns
  // (a filter source's own stream on its master has none).
  bool recording() const;
  // Presses the Ctrl+Win chord through XTest, waits until the microphone is open, calls
  // `speak`, and holds the chord `hold` longer (past the push-to-talk limit). `released` (when
  // given) gets the moment the release reached the X server. False when no recording started;
  // the chord is released either way.
  bool dictate(const std::function<void()>& speak, std::chrono::milliseconds hold,
               std::chrono::steady_clock::time_point* released = nullptr);

  // Ends the program with SIGTERM, as the end of a session does, and reaps it: its wait status,
  // or none when it has not ended within `limit`. `children` gets the processes it had started
  // at that moment.
  std::optional<int> quit_program(std::vector<pid_t>& children, std::chrono::seconds limit);

  // Runs the program a second time with the option (as a desktop's own shortcut would run
  // "morvane --toggle"); true when it handed the option over and ended with 0.
  bool second_start(const std::string& option) const;

  std::string program_log() const;
  std::string field() const;
  std::string history() const;

 private:
  std::string start_services();
  std::string start_x11();
  std::string start_wayland();
  bool text_window_in_front();

  DeskSession session_;
  TempDir root_;
  std::filesystem::path data_dir_;
  std::string error_;
  std::unique_ptr<PulseRig> pulse_;
  std::unique_ptr<Xvfb> xvfb_;
  std::unique_ptr<HeadlessSway> sway_;
  pid_t bus_ = -1, wm_ = -1, window_ = -1, program_ = -1;
};

}  // namespace morvane::test
