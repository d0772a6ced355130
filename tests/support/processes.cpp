#include "support/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/eventually.h"

extern char** environ;

namespace morvane::test {

using namespace std::chrono_literals;

pid_t start(std::vector<std::string> args, const std::string& output) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

std::string read_line(int fd) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + kBusyMachineDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

std::string start_with_line(std::vector<std::string> args, pid_t& pid, bool glued) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  if (glued) {
    args.back() += "=" + std::to_string(fds[1]);
  } else {
    args.push_back(std::to_string(fds[1]));
  }
  pid = start(args);
  close(fds[1]);
  std::string line = pid > 0 ? read_line(fds[0]) : "";
  close(fds[0]);
  return line;
}

}  // namespace morvane::test
