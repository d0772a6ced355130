/*
 * Acts out child processes on a Clock without starting any. spawn records the request, takes the
 * program's next scripted behaviour, fixes the exit time and delivers the scripted output before
 * it returns. From then on a child's state is derived from its killed_ flag and from the clock
 * compared with exit_at_, so no thread has to end it. The launcher keeps weak references to
 * children that end with the program, and end_children kills those.
 */
#include "platform/sim/child_process.h"

#include <atomic>
#include <csignal>

namespace morvane::sim {

class SimChild : public ChildProcess {
 public:
  SimChild(Clock& clock, int64_t id, const SimProgram& program, SteadyTime exit_at)
      : clock_(clock), id_(id), exit_code_(program.exit_code), exit_at_(exit_at) {}

  int64_t id() const override { return id_; }

  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit) override {
    // Waits until the limit or the exit, whichever is earlier. With a limit of 100 ms, a child due
    // to exit in 30 ms gives its status after 30 ms, and one due in 500 ms gives nullopt after 100
    // ms unless it is killed first.
    SteadyTime deadline = std::min(deadline_after(clock_, limit), exit_at_);
    clock_.wait_until(deadline, [this] { return killed_.load(); });
    return status();
  }

  ExitStatus wait() override {
    clock_.wait_until(exit_at_, [this] { return killed_.load(); });
    // The dereference relies on wait_until returning only once killed_ is set or exit_at_ is
    // reached, as either gives status() a value.
    return *status();
  }

  Status kill() override {
    // A child past its exit time keeps its own exit code; killing it, or killing twice, succeeds
    // without effect.
    if (!killed_ && clock_.now() < exit_at_) {
      killed_ = true;
      // Waiters sleep on the clock, so they must be woken to see killed_.
      clock_.wake_all();
    }
    return {};
  }

  std::string output(OutputStream stream) const override {
    std::lock_guard lock(mu_);
    return stream == OutputStream::Stdout ? stdout_ : stderr_;
  }

  void keep(OutputStream stream, std::string text) {
    std::lock_guard lock(mu_);
    (stream == OutputStream::Stdout ? stdout_ : stderr_) = std::move(text);
  }

  bool running() const { return !status(); }

 private:
  std::optional<ExitStatus> status() const {
    // Tested first, so a killed child goes on reporting SIGKILL after the clock passes its exit
    // time.
    if (killed_) return ExitStatus{0, SIGKILL};
    if (clock_.now() >= exit_at_) return ExitStatus{exit_code_, 0};
    return std::nullopt;
  }

  Clock& clock_;
  const int64_t id_;
  const int exit_code_;
  const SteadyTime exit_at_;
  std::atomic<bool> killed_{false};
  mutable std::mutex mu_;
  std::string stdout_;
  std::string stderr_;
};

namespace {

// The handle given out; the launcher keeps the child too, to end it at quit. A dropped handle
// leaves the child running, as a real one does.
class SharedChild : public ChildProcess {
 public:
  explicit SharedChild(std::shared_ptr<SimChild> child) : child_(std::move(child)) {}
  int64_t id() const override { return child_->id(); }
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit) override {
    return child_->wait_for(limit);
  }
  ExitStatus wait() override { return child_->wait(); }
  Status kill() override { return child_->kill(); }
  std::string output(OutputStream stream) const override { return child_->output(stream); }

 private:
  std::shared_ptr<SimChild> child_;
};

}  // namespace

std::string SpawnRecord::command_line() const {
  std::string line = program;
  for (const std::string& a : args) line += " " + a;
  return line;
}

SimProcessLauncher::SimProcessLauncher(Clock& clock) : clock_(clock) {}

void SimProcessLauncher::script(std::string program, SimProgram behaviour) {
  std::lock_guard lock(mu_);
  scripts_[std::move(program)].push_back({std::move(behaviour)});
}

// The caller must hold mu_. A script under the full name wins over one under the file name alone.
SimProgram SimProcessLauncher::next_behaviour(const std::string& program) {
  auto it = scripts_.find(program);
  if (it == scripts_.end()) {
    it = scripts_.find(std::filesystem::path(program).filename().string());
  }
  if (it == scripts_.end() || it->second.empty()) return {};
  auto& queue = it->second;
  // A used front entry is one that was left to repeat, and it gives way once another is queued.
  // With A and B queued, three starts take A, B, B; after C is queued, the next start drops B and
  // takes C.
  if (queue.front().used && queue.size() > 1) queue.pop_front();
  queue.front().used = true;
  // Copied, because the pop below may destroy the front entry.
  SimProgram behaviour = queue.front().behaviour;
  if (queue.size() > 1) queue.pop_front();
  return behaviour;
}

Result<std::unique_ptr<ChildProcess>> SimProcessLauncher::spawn(const ProcessSpec& spec) {
  SimProgram behaviour;
  int64_t id = 0;
  {
    std::lock_guard lock(mu_);
    // Recorded before any check, so a failed start is listed too, and it also uses up a behaviour
    // and an id.
    spawned_.push_back(
        {spec.program, spec.args, spec.env, spec.working_dir, spec.outlives_program});
    behaviour = next_behaviour(spec.program);
    id = next_id_++;
  }
  if (spec.program.empty()) return err("empty program name");
  if (!behaviour.spawn_error.empty()) return err(behaviour.spawn_error);
  // With runs_for at zero, exit_at equals the current time and the child already counts as ended.
  SteadyTime exit_at =
      behaviour.runs_until_killed ? SteadyTime::max() : clock_.now() + behaviour.runs_for;
  auto child = std::make_shared<SimChild>(clock_, id, behaviour, exit_at);
  {
    std::lock_guard lock(mu_);
    // Tested under the same lock as the registration: a child is either in the list before
    // end_children reads it or is refused here, so none slips in between and keeps running.
    if (ended_) return err("cannot start " + spec.program + ": the program is ending");
    if (!spec.outlives_program) ending_with_program_.push_back(child);
  }
  if (!spec.discard_output) {
    auto emit = [&](const OutputSink& sink, OutputStream stream, const std::string& text) {
      // Sinks run on the calling thread with mu_ released, so they may call the launcher. Text
      // passed to a sink is not kept, and output() stays empty for that stream.
      if (sink) {
        if (!text.empty()) sink(text);
      } else {
        child->keep(stream, text);
      }
    };
    emit(spec.on_stdout, OutputStream::Stdout, behaviour.stdout_text);
    emit(spec.on_stderr, OutputStream::Stderr, behaviour.stderr_text);
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<SharedChild>(std::move(child)));
}

void SimProcessLauncher::end_children() {
  std::vector<std::shared_ptr<SimChild>> live;
  {
    std::lock_guard lock(mu_);
    ended_ = true;
    for (const auto& weak : ending_with_program_) {
      if (auto child = weak.lock()) live.push_back(std::move(child));
    }
  }
  // Kills after mu_ is released, so threads woken by it can use the launcher at once.
  for (const auto& child : live) (void)child->kill();
}

int SimProcessLauncher::running_children() const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& weak : ending_with_program_) {
    auto child = weak.lock();
    if (child && child->running()) ++n;
  }
  return n;
}

std::vector<SpawnRecord> SimProcessLauncher::spawned() const {
  std::lock_guard lock(mu_);
  return spawned_;
}

}  // namespace morvane::sim
