// Simulated child processes: nothing runs. Each spawn is recorded and behaves as the test
// scripted for its program: output written at start, then an exit code at once, after a while
// on the clock, or never until killed.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/child_process.h"
#include "util/clock.h"

namespace morvane::sim {

struct SimProgram {
  std::string stdout_text;
  std::string stderr_text;
  int exit_code = 0;
  std::chrono::milliseconds runs_for{0};  // clock time until it ends by itself
  bool runs_until_killed = false;
  std::string spawn_error;  // non-empty: the start fails with this text
};

struct SpawnRecord {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::filesystem::path working_dir;
  bool outlives_program = false;
  // Program and arguments joined by spaces, for readable checks.
  std::string command_line() const;
};

class SimChild;

class SimProcessLauncher : public ProcessLauncher {
 public:
  explicit SimProcessLauncher(Clock& clock);

  Result<std::unique_ptr<ChildProcess>> spawn(const ProcessSpec& spec) override;
  // Kills every child still running that ends with the program; later starts fail.
  void end_children() override;
  // Children started to end with the program that have not ended yet.
  int running_children() const;

  // Queues a behaviour for a program, named as spawned or by its file name alone ("ffmpeg"
  // also matches "/usr/bin/ffmpeg"). Each start takes the next one; the last one repeats until
  // another is queued.
  // Unscripted programs print nothing and exit with 0.
  void script(std::string program, SimProgram behaviour);
  std::vector<SpawnRecord> spawned() const;  // every start, failed ones included

 private:
  SimProgram next_behaviour(const std::string& program);

  Clock& clock_;
  mutable std::mutex mu_;
  struct Scripted {
    SimProgram behaviour;
    bool used = false;
  };
  std::map<std::string, std::deque<Scripted>> scripts_;
  std::vector<SpawnRecord> spawned_;
  std::vector<std::weak_ptr<SimChild>> ending_with_program_;
  bool ended_ = false;
  int64_t next_id_ = 1000;
};

}  // namespace morvane::sim
