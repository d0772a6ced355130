#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "util/threads.h"

extern char** environ;

namespace morvane::linux_os {

namespace {

// What the handle, the reaper thread and the reader thread share.
struct ChildState {
  ChildState(Clock& c, pid_t p) : clock(c), pid(p) {}
  ~ChildState() {
    if (wake_fd >= 0) close(wake_fd);
  }

  Clock& clock;
  const pid_t pid;
  int wake_fd = -1;  // eventfd: the reaper tells the reader that the child has ended
  OutputSink sinks[2];

  std::mutex mu;  // guards the fields below
  bool reaped = false;
  ExitStatus status;
  std::string kept[2];

  std::atomic<int> running_threads{0};
  std::atomic<bool> finished{false};
  std::atomic<bool> clock_released{false};  // no thread of the child touches the clock anymore

  // Called by each thread when it is done; the last one marks the child finished.
  void thread_done() {
    if (running_threads.fetch_sub(1) == 1) {
      finished = true;
      clock.wake_all();
      clock_released = true;
    }
  }

  void deliver(int stream, std::string_view chunk) {
    if (sinks[stream]) {
      // A sink that throws loses its chunk, not the reader: the child's end is still seen.
      run_guarded("child output", [&] { sinks[stream](chunk); });
    } else {
      std::lock_guard lock(mu);
      kept[stream].append(chunk);
    }
  }
};

ExitStatus decode_wait_status(int st) {
  if (WIFSIGNALED(st)) return {0, WTERMSIG(st)};
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 0, 0};
}

// Waits for the child to end without reaping it, then reaps it under the lock, so kill() never
// signals a pid that was already given to another process.
void reap(const std::shared_ptr<ChildState>& s) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(s->pid), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  {
    std::lock_guard lock(s->mu);
    int st = 0;
    while (waitpid(s->pid, &st, 0) < 0 && errno == EINTR) {
    }
    s->status = decode_wait_status(st);
    s->reaped = true;
  }
  if (s->wake_fd >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(s->wake_fd, &one, sizeof one);
  }
  s->thread_done();
}

enum class ReadResult { Data, Again, End };

// Reads what is available on `fd` into the state.
ReadResult read_some(ChildState& s, int stream, int fd) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      s.deliver(stream, std::string_view(buf, static_cast<size_t>(n)));
      return ReadResult::Data;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN ? ReadResult::Again : ReadResult::End;
  }
}

// Reads both pipes until they close. Once the child has ended, whatever is still buffered is
// read and the pipes are closed, even when a grandchild keeps them open.
void read_pipes(const std::shared_ptr<ChildState>& s, int fds[2]) {
  bool ended = false;
  while ((fds[0] >= 0 || fds[1] >= 0) && !ended) {
    pollfd p[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {s->wake_fd, POLLIN, 0}};
    if (poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0 && (p[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
          read_some(*s, i, fds[i]) == ReadResult::End) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
    ended = p[2].revents & POLLIN;
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i] < 0) continue;
    fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    while (read_some(*s, i, fds[i]) == ReadResult::Data) {
    }
    close(fds[i]);
  }
  s->thread_done();
}

class LinuxChild : public ChildProcess {
 public:
  explicit LinuxChild(std::shared_ptr<ChildState> state) : s_(std::move(state)) {}

  int64_t id() const override { return s_->pid; }

  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit) override {
    s_->clock.wait_until(deadline_after(s_->clock, limit), [this] { return s_->finished.load(); });
    return status();
  }

  ExitStatus wait() override {
    s_->clock.wait_until(SteadyTime::max(), [this] { return s_->finished.load(); });
    return *status();
  }

  Status kill() override {
    std::lock_guard lock(s_->mu);
    if (!s_->reaped && ::kill(s_->pid, SIGKILL) != 0) {
      return err(std::string("cannot end the process: ") + std::strerror(errno));
    }
    return {};
  }

  std::string output(OutputStream stream) const override {
    std::lock_guard lock(s_->mu);
    return s_->kept[stream == OutputStream::Stdout ? 0 : 1];
  }

 private:
  std::optional<ExitStatus> status() const {
    if (!s_->finished) return std::nullopt;
    // A waiter may see the end before the last thread has left wake_all(); once a wait has
    // answered, the caller may drop the clock, so let that thread finish first (a moment).
    while (!s_->clock_released) std::this_thread::yield();
    std::lock_guard lock(s_->mu);
    return s_->status;
  }

  std::shared_ptr<ChildState> s_;
};

bool has_nul(const std::string& s) {
  return s.find('\0') != std::string::npos;
}

Status check_spec(const ProcessSpec& spec) {
  if (spec.program.empty() || has_nul(spec.program)) return err("invalid program name");
  for (const std::string& a : spec.args) {
    if (has_nul(a)) return err("an argument holds a NUL character");
  }
  for (const auto& [name, value] : spec.env) {
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
      return err("invalid environment variable name \"" + name + "\"");
    }
  }
  if (has_nul(spec.working_dir.string())) return err("invalid working folder");
  std::error_code ec;
  if (!spec.working_dir.empty() && !std::filesystem::is_directory(spec.working_dir, ec)) {
    return err("no folder " + spec.working_dir.string());
  }
  return {};
}

// The inherited environment with the additions, an added name replacing the inherited one.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& add : spec.env) replaced = replaced || add.first == name;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : spec.env) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// File actions and attributes, released when the spawn is done.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

void close_pair(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
}

}  // namespace

LinuxProcessLauncher::LinuxProcessLauncher(Clock& clock) : clock_(clock) {}

Result<std::unique_ptr<ChildProcess>> LinuxProcessLauncher::spawn(const ProcessSpec& spec) {
  if (Status s = check_spec(spec); !s) return err(s.error());
  int out[2] = {-1, -1};
  int errp[2] = {-1, -1};
  if (!spec.discard_output && (pipe2(out, O_CLOEXEC) != 0 || pipe2(errp, O_CLOEXEC) != 0)) {
    int e = errno;
    close_pair(out);
    close_pair(errp);
    return err(std::string("cannot make pipes: ") + std::strerror(e));
  }

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (spec.discard_output) {
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&setup.actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&setup.actions, errp[1], 2);
  }
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (!spec.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, spec.working_dir.c_str());
  }
  // The program blocks SIGTERM and SIGINT for its own use; a child starts with a clean slate.
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_strings{spec.program};
  argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
  std::vector<std::string> env_strings = child_environment(spec);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  pid_t pid = 0;
  bool search_path = spec.program.find('/') == std::string::npos;
  int rc = search_path ? posix_spawnp(&pid, spec.program.c_str(), &setup.actions, &setup.attr,
                                      argv.data(), envp.data())
                       : posix_spawn(&pid, spec.program.c_str(), &setup.actions, &setup.attr,
                                     argv.data(), envp.data());
  if (out[1] >= 0) close(out[1]);
  if (errp[1] >= 0) close(errp[1]);
  out[1] = errp[1] = -1;
  if (rc != 0) {
    close_pair(out);
    close_pair(errp);
    return err("cannot start " + spec.program + ": " + std::strerror(rc));
  }

  auto state = std::make_shared<ChildState>(clock_, pid);
  state->sinks[0] = spec.on_stdout;
  state->sinks[1] = spec.on_stderr;
  bool pipes = !spec.discard_output;
  if (pipes) state->wake_fd = eventfd(0, EFD_CLOEXEC);
  state->running_threads = pipes ? 2 : 1;
  bool reaper_started = false;
  // The watchers are detached on purpose: a child may outlive the handle that started it (a
  // mail program, a file manager), so no owner could join them without waiting for the child.
  // They hold only the shared child state and end when the child has ended and its pipes close.
  try {
    std::thread(reap, state).detach();
    reaper_started = true;
    if (pipes) {
      int fds[2] = {out[0], errp[0]};
      std::thread([state, fds]() mutable { read_pipes(state, fds); }).detach();
    }
  } catch (const std::system_error& e) {
    // A child that cannot be watched is ended at once.
    ::kill(pid, SIGKILL);
    close_pair(out);
    close_pair(errp);
    if (!reaper_started) waitpid(pid, nullptr, 0);
    return err(std::string("cannot watch the child process: ") + e.what());
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<LinuxChild>(std::move(state)));
}

}  // namespace morvane::linux_os
