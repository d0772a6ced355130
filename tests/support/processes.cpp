#include "support/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

namespace {

// The state letter and parent of a process from /proc/<pid>/stat; false when it is gone.
bool read_stat(pid_t pid, char& state, pid_t& parent) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in.is_open()) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');  // the name in parentheses may hold spaces
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 1));
  return static_cast<bool>(rest >> state >> parent);
}

}  // namespace

bool wait_until_gone(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    char state = 0;
    pid_t parent = 0;
    if (!read_stat(pid, state, parent) || state == 'Z' || state == 'X') return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

std::vector<pid_t> live_descendants(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    char state = 0;
    pid_t parent = 0;
    pid_t pid = std::stoi(name);
    if (read_stat(pid, state, parent) && state != 'Z' && state != 'X') {
      children[parent].push_back(pid);
    }
  }
  std::vector<pid_t> found;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    pid_t next = todo.back();
    todo.pop_back();
    for (pid_t child : children[next]) {
      found.push_back(child);
      todo.push_back(child);
    }
  }
  return found;
}

}  // namespace morvane::test
