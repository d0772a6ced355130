/*
 * Creates a throwaway system account, starts sway under it and waits for the Wayland socket, so
 * the calling process needs the rights to add users and change ids. launch() records the account,
 * uid and pid as it goes, and the destructor undoes whatever was reached, in reverse: compositor,
 * other processes of the account, then the account.
 */
#include "support/headless_sway.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/eventually.h"
#include "support/processes.h"

namespace morvane::test {

namespace fs = std::filesystem;

namespace {

// Runs a command to its end; true when it exits with 0.
bool run(std::vector<std::string> args) {
  pid_t pid = start(std::move(args));
  // Exit code 0 is the only success; a failed start or death by a signal gives false.
  return pid > 0 && wait_until_gone(pid) && [&] {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
}

// The processes of the account, from /proc.
std::vector<pid_t> processes_of(uid_t uid) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // /proc also holds entries that are not processes; only names made of digits are pids.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    // A process can end between the listing and this call; stat then fails and it is skipped.
    if (stat(entry.path().c_str(), &st) == 0 && st.st_uid == uid) pids.push_back(std::stoi(name));
  }
  return pids;
}

}  // namespace

HeadlessSway::HeadlessSway() {
  error_ = launch();
}

HeadlessSway::~HeadlessSway() {
  stop(pid_);
  // Zero means the uid was never looked up. Without this check the loop would kill the processes
  // of root.
  if (uid_ != 0) {
    for (pid_t pid : processes_of(uid_)) kill(pid, SIGKILL);
    // SIGKILL does not wait for the process to end, and userdel refuses an account that is still
    // in use.
    eventually([&] { return processes_of(uid_).empty(); });
  }
  if (!user_.empty()) run({"userdel", user_});
}

std::string HeadlessSway::launch() {
  user_ = "mvwl" + std::to_string(getpid());
  if (!run({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", user_})) {
    // With the name cleared, the destructor will not delete an account this object did not create.
    user_.clear();
    return "useradd could not make a compositor account";
  }
  const passwd* pw = getpwnam(user_.c_str());
  if (pw == nullptr) return "the compositor account is missing";
  uid_ = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  const fs::path run_dir = root_ / "run";
  fs::create_directories(run_dir);
  // The compositor's account must be able to pass through the root folder to reach its config and
  // runtime folder; the latter stays closed to other ordinary users.
  chmod(root_.path().c_str(), 0755);
  if (chown(run_dir.c_str(), uid_, gid) != 0 || chmod(run_dir.c_str(), 0700) != 0) {
    return "cannot hand the runtime folder to the compositor account";
  }
  const fs::path conf = root_ / "sway.conf";
  std::ofstream(conf) << "output HEADLESS-1 resolution 1280x800\nxwayland disable\n";
  // env -i keeps the test's own environment, such as a display already set there, away from sway.
  // The WLR_ settings ask for no real screen, input device or GPU.
  pid_ = start({"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid),
                "--clear-groups", "env", "-i", "PATH=/usr/bin:/bin",
                "XDG_RUNTIME_DIR=" + run_dir.string(), "WLR_BACKENDS=headless",
                "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "sway", "-c", conf.string()},
               (root_ / "sway.log").string());
  if (pid_ <= 0) return "sway did not start";
  const bool up = eventually([&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(run_dir, ec)) {
      const std::string name = entry.path().filename().string();
      // The lock file beside the socket shares its prefix, so the name alone does not identify the
      // socket.
      if (name.starts_with("wayland-") && !name.ends_with(".lock") && entry.is_socket()) {
        display_ = entry.path().string();
        return true;
      }
    }
    return false;
  });
  return up ? "" : "sway's socket did not appear:\n" + log();
}

std::string HeadlessSway::log() const {
  return read_file(root_ / "sway.log");
}

}  // namespace morvane::test
