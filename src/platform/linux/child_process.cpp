#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "util/thread_set.h"
#include "util/threads.h"

extern char** environ;

namespace morvane::linux_os {

namespace {

// What the handle and the watcher thread share.
struct ChildState {
  ChildState(Clock& c, pid_t p, bool group) : clock(c), pid(p), own_group(group) {}

  Clock& clock;
  const pid_t pid;
  const bool own_group;  // ends with the program: the group it leads is ended with it
  OutputSink sinks[2];

  std::mutex mu;  // guards the fields below
  bool reaped = false;
  ExitStatus status;
  std::string kept[2];

  std::atomic<bool> finished{false};
  std::atomic<bool> clock_released{false};  // the watcher no longer touches the clock

  // Called by the watcher when it is done.
  void watcher_done() {
    finished = true;
    clock.wake_all();
    clock_released = true;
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

  // Ends the process (and its group when it leads one); no effect once it was reaped, so a pid
  // already given to another process is never signalled.
  Status kill_now() {
    std::lock_guard lock(mu);
    if (!reaped && ::kill(own_group ? -pid : pid, SIGKILL) != 0) {
      return err(std::string("cannot end the process: ") + std::strerror(errno));
    }
    return {};
  }
};

ExitStatus decode_wait_status(int st) {
  if (WIFSIGNALED(st)) return {0, WTERMSIG(st)};
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 0, 0};
}

void reap(ChildState& s) {
  std::lock_guard lock(s.mu);
  int st = 0;
  while (waitpid(s.pid, &st, 0) < 0 && errno == EINTR) {
  }
  s.status = decode_wait_status(st);
  s.reaped = true;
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

// The watcher: waits for the child's end (its pidfd) while reading both pipes. Once the child
// has ended, whatever is still buffered is read and the pipes are closed, even when a grandchild
// keeps them open. When the launcher stops, a child that outlives the program is no longer
// watched (its status reads as code -1); the others were ended and are reaped.
void watch_child(const std::shared_ptr<ChildState>& s, int pidfd, int* fds, int stop_fd) {
  bool ended = false;
  bool abandoned = false;
  while (!ended && !abandoned) {
    pollfd p[4] = {
        {pidfd, POLLIN, 0}, {fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (poll(p, 4, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0 && (p[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) &&
          read_some(*s, i, fds[i]) == ReadResult::End) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
    if (p[0].revents & POLLIN) {
      reap(*s);
      ended = true;
    } else if (p[3].revents & POLLIN) {
      abandoned = !s->own_group;
      stop_fd = -1;  // seen once; an ended child is reaped when its end comes
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i] < 0) continue;
    fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    while (ended && read_some(*s, i, fds[i]) == ReadResult::Data) {
    }
    close(fds[i]);
  }
  close(pidfd);
  if (!ended) {
    std::lock_guard lock(s->mu);
    s->status = {-1, 0};
  }
  s->watcher_done();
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

  Status kill() override { return s_->kill_now(); }

  std::string output(OutputStream stream) const override {
    std::lock_guard lock(s_->mu);
    return s_->kept[stream == OutputStream::Stdout ? 0 : 1];
  }

 private:
  std::optional<ExitStatus> status() const {
    if (!s_->finished) return std::nullopt;
    // A waiter may see the end before the watcher has left wake_all(); once a wait has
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

// The inherited environment without the withheld names, with the additions, an added name
// replacing the inherited one.
std::vector<std::string> child_environment(const ProcessSpec& spec,
                                           const std::vector<std::string>& withheld) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = std::find(withheld.begin(), withheld.end(), name) != withheld.end();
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

// The file to run: a name without a slash is looked up in PATH, as the shell does, before the
// fork (the child may only make async-signal-safe calls). The first executable regular file
// wins; when none is found, the error of the last candidate seen.
Result<std::string> resolve_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  int error = ENOENT;
  while (true) {
    size_t end = dirs.find(':');
    std::string dir(dirs.substr(0, end));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      error = EACCES;
    }
    if (end == std::string_view::npos) break;
    dirs.remove_prefix(end + 1);
  }
  return err(std::string(std::strerror(error)));
}

// Everything the child needs, prepared before the fork.
struct ExecPlan {
  const char* path = nullptr;
  char** argv = nullptr;
  char** envp = nullptr;
  const char* working_dir = nullptr;  // null: stay
  int out = -1, err = -1;             // the pipes' write ends; -1: /dev/null
  bool own_group = true;
  pid_t parent = 0;
  int report_fd = -1;  // close-on-exec: gets errno when the exec fails
};

[[noreturn]] void fail_in_child(int report_fd) {
  int e = errno;
  [[maybe_unused]] ssize_t n = write(report_fd, &e, sizeof e);
  _exit(127);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_child(const ExecPlan& plan) {
  if (plan.own_group) {
    setpgid(0, 0);
    // Ends with the program even when it dies; a parent gone before this call is seen here.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != plan.parent) _exit(127);
  } else {
    setsid();
  }
  // The program blocks SIGTERM and SIGINT for its own use; a child starts with a clean slate
  // (the dispositions first, so no handler of ours runs in the child once it unblocks).
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
    signal(sig, SIG_DFL);
  }
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
  int in = open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0) fail_in_child(plan.report_fd);
  if (plan.out < 0) {
    int null_out = open("/dev/null", O_WRONLY);
    if (null_out < 0 || dup2(null_out, 1) < 0 || dup2(null_out, 2) < 0) {
      fail_in_child(plan.report_fd);
    }
  } else if (dup2(plan.out, 1) < 0 || dup2(plan.err, 2) < 0) {
    fail_in_child(plan.report_fd);
  }
  // Every other descriptor closes at the exec; the report pipe stays open until then.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 65536; ++fd) {
      if (fd != plan.report_fd) close(fd);
    }
  }
  if (plan.working_dir && chdir(plan.working_dir) != 0) fail_in_child(plan.report_fd);
  execve(plan.path, plan.argv, plan.envp);
  fail_in_child(plan.report_fd);
}

struct Started {
  pid_t pid = -1;
  int error = 0;  // errno of a start that failed
};

// Forks, execs and waits for the exec's answer: the pid, or the error of a start that failed
// (that child is reaped here).
Started fork_exec(ExecPlan plan) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
  plan.report_fd = report[1];
  plan.parent = getpid();
  pid_t pid = fork();
  if (pid == 0) exec_child(plan);
  int fork_error = errno;
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return {-1, fork_error};
  }
  int child_error = 0;
  ssize_t n;
  while ((n = read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n <= 0) return {pid, 0};
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return {-1, child_error};
}

// The thread every fork runs on; it lives as long as the launcher, because the parent-death
// signal fires when the thread that forked ends.
class StarterThread {
 public:
  StarterThread() : thread_(start_named_thread("process start", [this] { loop(); })) {}
  ~StarterThread() {
    {
      std::lock_guard lock(mu_);
      ending_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  StarterThread(const StarterThread&) = delete;
  StarterThread& operator=(const StarterThread&) = delete;

  Started run(const ExecPlan& plan) {
    std::packaged_task<Started()> task([&plan] { return fork_exec(plan); });
    std::future<Started> result = task.get_future();
    {
      std::lock_guard lock(mu_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
    return result.get();
  }

 private:
  void loop() {
    std::unique_lock lock(mu_);
    while (true) {
      cv_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::packaged_task<Started()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool ending_ = false;
  std::deque<std::packaged_task<Started()>> tasks_;
  std::thread thread_;  // last: started once the fields above exist
};

void close_pair(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
}

}  // namespace

struct LinuxProcessLauncher::Impl {
  Impl(Clock& c, std::vector<std::string> names)
      : clock(c), withheld(std::move(names)), stop_fd(eventfd(0, EFD_CLOEXEC)) {}
  ~Impl() {
    if (stop_fd >= 0) close(stop_fd);
  }

  Clock& clock;
  const std::vector<std::string> withheld;  // not passed on to children
  const int stop_fd;                        // readable once the launcher stops
  std::mutex mu;  // held across each start, so end_children sees every child
  bool stopped = false;
  std::vector<std::weak_ptr<ChildState>> children;  // pruned at each start
  ThreadSet watchers;
  StarterThread starter;
};

LinuxProcessLauncher::LinuxProcessLauncher(Clock& clock, std::vector<std::string> withheld)
    : impl_(std::make_unique<Impl>(clock, std::move(withheld))) {}

LinuxProcessLauncher::~LinuxProcessLauncher() {
  end_children();
}

Result<std::unique_ptr<ChildProcess>> LinuxProcessLauncher::spawn(const ProcessSpec& spec) {
  if (Status s = check_spec(spec); !s) return err(s.error());
  Result<std::string> path = resolve_program(spec.program);
  if (!path) return err("cannot start " + spec.program + ": " + path.error());
  int out[2] = {-1, -1};
  int errp[2] = {-1, -1};
  if (!spec.discard_output && (pipe2(out, O_CLOEXEC) != 0 || pipe2(errp, O_CLOEXEC) != 0)) {
    int e = errno;
    close_pair(out);
    close_pair(errp);
    return err(std::string("cannot make pipes: ") + std::strerror(e));
  }
  std::vector<std::string> argv_strings{spec.program};
  argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
  std::vector<std::string> env_strings = child_environment(spec, impl_->withheld);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);
  ExecPlan plan;
  plan.path = path->c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.working_dir = spec.working_dir.empty() ? nullptr : spec.working_dir.c_str();
  plan.out = out[1];
  plan.err = errp[1];
  plan.own_group = !spec.outlives_program;

  std::lock_guard lock(impl_->mu);
  if (impl_->stopped) {
    close_pair(out);
    close_pair(errp);
    return err("cannot start " + spec.program + ": the program is ending");
  }
  Started started = impl_->starter.run(plan);
  if (out[1] >= 0) close(out[1]);
  if (errp[1] >= 0) close(errp[1]);
  out[1] = errp[1] = -1;
  if (started.pid < 0) {
    close_pair(out);
    close_pair(errp);
    return err("cannot start " + spec.program + ": " + std::strerror(started.error));
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, started.pid, 0));
  if (pidfd < 0) {
    int e = errno;
    ::kill(plan.own_group ? -started.pid : started.pid, SIGKILL);
    waitpid(started.pid, nullptr, 0);
    close_pair(out);
    close_pair(errp);
    return err(std::string("cannot watch the child process: ") + std::strerror(e));
  }
  auto state = std::make_shared<ChildState>(impl_->clock, started.pid, plan.own_group);
  state->sinks[0] = spec.on_stdout;
  state->sinks[1] = spec.on_stderr;
  std::erase_if(impl_->children, [](const auto& c) { return c.expired(); });
  impl_->children.push_back(state);
  // The watcher holds the state, so a child may outlive its handle; it ends when the child
  // has ended, or when the launcher stops.
  impl_->watchers.spawn(
      [state, pidfd, fds = std::array<int, 2>{out[0], errp[0]},
       stop_fd = impl_->stop_fd]() mutable { watch_child(state, pidfd, fds.data(), stop_fd); });
  return std::unique_ptr<ChildProcess>(std::make_unique<LinuxChild>(std::move(state)));
}

void LinuxProcessLauncher::end_children() {
  std::vector<std::shared_ptr<ChildState>> live;
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopped) return;
    impl_->stopped = true;
    for (const auto& weak : impl_->children) {
      if (auto child = weak.lock()) live.push_back(std::move(child));
    }
    impl_->children.clear();
  }
  for (const auto& child : live) {
    if (child->own_group) (void)child->kill_now();
  }
  if (impl_->stop_fd >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(impl_->stop_fd, &one, sizeof one);
  }
  impl_->watchers.close();
}

}  // namespace morvane::linux_os
