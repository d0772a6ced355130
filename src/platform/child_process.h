// Child processes: a program started with an argument vector (never through a shell), extra
// environment variables and a working folder, its standard input empty, its standard output and
// error read through pipes. Waiting goes through the Clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/clock.h"
#include "util/result.h"

namespace morvane {

// Receives output as it arrives, on a reader thread of the facility.
using OutputSink = std::function<void(std::string_view chunk)>;

struct ProcessSpec {
  std::string program;            // a path, or a bare name looked up in PATH
  std::vector<std::string> args;  // without the program itself
  // Added to the inherited environment; a name already there takes the new value.
  std::vector<std::pair<std::string, std::string>> env;
  std::filesystem::path working_dir;  // empty: the current folder
  // Without a sink the output is kept and read with ChildProcess::output().
  OutputSink on_stdout;
  OutputSink on_stderr;
  bool discard_output = false;  // both streams go nowhere; the sinks are not used
  // A program the user asked for (an application, a file manager) that keeps running after the
  // program quits. Every other child ends with the program: when it quits in order and when it
  // dies.
  bool outlives_program = false;
};

struct ExitStatus {
  int code = 0;    // the exit code when the program ended by itself
  int signal = 0;  // the signal that ended it, 0 when none
  bool success() const { return code == 0 && signal == 0; }
  bool operator==(const ExitStatus&) const = default;
};

enum class OutputStream { Stdout, Stderr };

class ChildProcess {
 public:
  // Dropping the handle leaves the process running; its output is then read and discarded.
  virtual ~ChildProcess() = default;
  virtual int64_t id() const = 0;
  // Waits until the process has ended and its output has been read, or the limit has passed:
  // the exit status, or nothing while it still runs.
  virtual std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit) = 0;
  virtual ExitStatus wait() = 0;
  // Ends the process at once; no effect once it has ended.
  virtual Status kill() = 0;
  // The output kept so far (streams without a sink only).
  virtual std::string output(OutputStream stream) const = 0;
};

// The instant `limit` after now on the clock, saturating instead of overflowing.
inline SteadyTime deadline_after(const Clock& clock, std::chrono::milliseconds limit) {
  SteadyTime now = clock.now();
  if (limit.count() < 0) return now;
  if (limit >= std::chrono::duration_cast<std::chrono::milliseconds>(SteadyTime::max() - now)) {
    return SteadyTime::max();
  }
  return now + limit;
}

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Fails when the program cannot be started (not found, not executable, no such folder), and
  // after end_children.
  virtual Result<std::unique_ptr<ChildProcess>> spawn(const ProcessSpec& spec) = 0;
  // At quit: ends every child that ends with the program (and what it started in its process
  // group), stops watching the others and refuses later starts. Waits until the ended ones are
  // reaped. Idempotent.
  virtual void end_children() = 0;
};

}  // namespace morvane
