/*
 * Runs a private PulseAudio server as a child process and feeds sound into its microphone through
 * a FIFO. The constructor writes the server's script, starts it and polls until a client gets an
 * answer; the other programs then reach it through the environment from client_env. Programs
 * started without waiting are remembered, and the destructor ends them before the server. The
 * folder is a member, so it outlives all of these processes.
 */
#include "audio/pulse_rig.h"

#include "support/eventually.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace morvane::test {

namespace {

// Starts a program with stdout and stderr appended to one file and returns its pid, or -1 on
// failure. The caller has to wait for the child.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::string& output) {
  // The extra entries come first because getenv in glibc returns the first match, so they win over
  // inherited ones.
  std::vector<std::string> env(extra_env);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  // These pointers refer into args and env, so neither may change until the spawn is done.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  // Has to follow the open, since it copies descriptor 1 as it is at that moment.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

bool run_program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const pid_t pid = spawn(args, env, "/dev/null");
  int status = 0;
  // The pid is checked first because waitpid(-1) would wait for any child of the test.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

PulseRig::PulseRig() {
  // XDG_RUNTIME_DIR points here, and such a folder must be open to its owner only.
  chmod(dir_.path().c_str(), 0700);
  const std::string d = dir_.path().string();
  write_file(dir_ / "test.pa",
             "load-module module-native-protocol-unix socket=" + d +
                 "/native auth-anonymous=1\n"
                 "load-module module-null-sink sink_name=testsink "
                 "sink_properties=device.description=TestSink\n"
                 "load-module module-pipe-source source_name=testmic file=" +
                 d +
                 "/mic.fifo "
                 "format=s16le rate=16000 channels=1 source_properties=device.description=TestMic\n"
                 "set-default-sink testsink\nset-default-source testmic\n");
  // -n skips the default script, so only the modules of test.pa are loaded, and the idle time of
  // -1 keeps the server up while no client is connected.
  pid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--log-target=stderr", "-F", d + "/test.pa"},
               {"XDG_RUNTIME_DIR=" + d, "HOME=" + d}, d + "/pa.log");
  if (pid_ <= 0) return;
  // A pid only shows that the process began; pactl succeeds once the server answers on its socket.
  ready_ = eventually(
      [&] {
        return run({"pactl", "info"});
      },
      kBusyMachineDeadline, std::chrono::milliseconds(50));
}

PulseRig::~PulseRig() {
  for (pid_t program : programs_) {
    kill(program, SIGTERM);
    int status = 0;
    waitpid(program, &status, 0);
  }
  // kill with -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string PulseRig::log() const {
  return read_file(dir_ / "pa.log");
}

bool PulseRig::feed_microphone(const std::string& pcm) const {
  // Without O_NONBLOCK this open would hang until something reads the FIFO; with it, a missing
  // reader fails at once.
  const int fd = open((dir_ / "mic.fifo").c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) return false;
  fcntl(fd, F_SETFL, 0);  // blocking writes from here on
  size_t done = 0;
  while (done < pcm.size()) {
    // One write may take only part of the data, so the loop goes on from what was taken.
    const ssize_t n = write(fd, pcm.data() + done, pcm.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The server takes the bytes from the pipe when it gets to it, which on a busy machine can be
  // long after the write: the words count as spoken once it has taken them all.
  int queued = 0;
  const bool taken = eventually([&] { return ioctl(fd, FIONREAD, &queued) == 0 && queued == 0; });
  close(fd);
  if (!taken) return false;
  return done == pcm.size();
}

std::vector<std::string> PulseRig::client_env() const {
  return {"PULSE_SERVER=" + server(), "XDG_RUNTIME_DIR=" + dir_.path().string(),
          "HOME=" + dir_.path().string()};
}

bool PulseRig::run(const std::vector<std::string>& args) const {
  return run_program(args, client_env());
}

bool PulseRig::start(const std::vector<std::string>& args) {
  const pid_t pid = spawn(args, client_env(), (dir_ / "programs.log").string());
  // Only real pids are kept, as the destructor signals each of them.
  if (pid > 0) programs_.push_back(pid);
  return pid > 0;
}

}  // namespace morvane::test
