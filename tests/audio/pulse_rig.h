// A private PulseAudio server for one test: its own runtime folder, a null sink "testsink"
// (the default output) and a pipe source "testmic" (the default input, 16 kHz mono s16)
// that the test feeds by writing to a FIFO. The server is stopped and the folder removed
// when the rig goes, also after a failed assertion.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace morvane::test {

class PulseRig {
 public:
  PulseRig();
  ~PulseRig();
  PulseRig(const PulseRig&) = delete;
  PulseRig& operator=(const PulseRig&) = delete;

  bool ready() const { return ready_; }
  std::string server() const { return "unix:" + (dir_ / "native").string(); }
  const std::filesystem::path& dir() const { return dir_.path(); }
  // The server's own log, for failure messages.
  std::string log() const;
  // Writes raw 16 kHz mono s16le bytes into the pipe source and waits until the server has
  // taken them all from the pipe.
  bool feed_microphone(const std::string& pcm) const;
  // Runs a program against this server; true when it exits with 0.
  bool run(const std::vector<std::string>& args) const;
  // Starts a program against this server without waiting for it; it is ended when the rig
  // goes. False when it cannot be started.
  bool start(const std::vector<std::string>& args);

 private:
  std::vector<std::string> client_env() const;

  TempDir dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::vector<pid_t> programs_;
};

// Runs a program and waits for it; `env` entries are added to the environment. True on exit 0.
bool run_program(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

}  // namespace morvane::test
