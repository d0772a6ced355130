/*
 * Opens addresses and folders by starting xdg-open and waiting a limited time for its exit. The
 * public methods check their input and turn it into one target string; run_xdg_open starts the
 * process for all three and turns an early failure into an error text.
 */
#include "platform/linux/opener.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

// xdg-open's documented exit codes.
std::string xdg_open_failure(const ExitStatus& status) {
  // Comes first because a process ended by a signal has no exit code of its own to explain.
  if (status.signal != 0) return "xdg-open was ended by signal " + std::to_string(status.signal);
  std::string reason;
  switch (status.code) {
    case 1:
      reason = "error in command line syntax";
      break;
    case 2:
      reason = "a file named on the command line does not exist";
      break;
    case 3:
      reason = "a required tool could not be found";
      break;
    case 4:
      reason = "the action failed";
      break;
    default:
      reason = "unknown error";
      break;
  }
  return "xdg-open failed (exit code " + std::to_string(status.code) + ": " + reason + ")";
}

bool has_control(std::string_view s) {
  // Unsigned, so that the bytes of UTF-8 characters (0x80 and up) do not turn negative and pass
  // for control characters.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

LinuxOpener::LinuxOpener(ProcessLauncher& processes, Clock& clock,
                         std::chrono::milliseconds answer_limit)
    : processes_(processes), clock_(clock), answer_limit_(answer_limit) {}

Status LinuxOpener::run_xdg_open(const std::string& target) {
  ProcessSpec spec;
  spec.program = "xdg-open";
  spec.args = {target};
  spec.discard_output = true;
  spec.outlives_program = true;  // the user's own program
  Result<std::unique_ptr<ChildProcess>> child = processes_.spawn(spec);
  if (!child) return err(child.error());
  // No status means xdg-open still ran at the limit, which counts as success. An exit with code 3
  // before that becomes an error.
  std::optional<ExitStatus> status = (*child)->wait_for(answer_limit_);
  if (status && !status->success()) return err(xdg_open_failure(*status));
  return {};
}

Status LinuxOpener::open_url(std::string_view address) {
  // A leading "-" would read as an option of xdg-open.
  if (address.empty() || address.front() == '-' || has_control(address)) {
    return err("refused address");
  }
  return run_xdg_open(std::string(address));
}

Status LinuxOpener::open_folder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return err("no folder " + folder.string());
  // An absolute path starts with "/", so a relative folder "-x" is not read as an option.
  return run_xdg_open(fs::absolute(folder, ec).string());
}

Status LinuxOpener::reveal(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return err("no file " + file.string());
  // Made absolute before the parent is taken, since a bare "a.txt" has an empty parent path.
  return run_xdg_open(fs::absolute(file, ec).parent_path().string());
}

}  // namespace morvane::linux_os
