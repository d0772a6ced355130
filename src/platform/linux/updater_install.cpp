/*
 * Puts an already verified package on disk and has it installed as root, turning a failure along
 * the way into an error text. start_installer writes the bytes into the folder under a name made
 * from the release's version, runs the command line built for that path and waits for its exit
 * status. Only a successful install deletes the written package; when the launch or the install
 * fails, the error names the file left behind.
 */
#include "platform/linux/updater_install.h"

#include <cctype>

#include "util/files.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// pkexec's exit codes when the user dismissed the prompt or was not allowed.
constexpr int kPromptDismissed = 126;
constexpr int kNotAuthorised = 127;

bool safe_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// The last non-empty line of a program's error output, for the failure text.
std::string last_line(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  // With no newline left, rfind gives npos and adding 1 wraps to 0, so the whole text is taken;
  // "Reading\nE: broken\n" gives "E: broken".
  return std::string(text.substr(text.rfind('\n') + 1));
}

std::string install_failure(const ExitStatus& status, const ChildProcess& child,
                            const fs::path& file) {
  std::string reason;
  // The exit code is looked at only when no signal ended the process.
  if (status.signal == 0 && (status.code == kPromptDismissed || status.code == kNotAuthorised)) {
    reason = "the installation was not authorised";
  } else {
    reason = status.signal != 0
                 ? "the package manager ended by signal " + std::to_string(status.signal)
                 : "the package manager failed with exit code " + std::to_string(status.code);
    if (std::string line = last_line(child.output(OutputStream::Stderr)); !line.empty()) {
      reason += " (" + line + ")";
    }
  }
  return reason + "; the verified package is " + file.string();
}

}  // namespace

std::string installer_file_name(const UpdateRelease& release) {
  std::string version;
  // A character outside the set becomes one underscore, slashes included, so the version cannot
  // lead out of the folder: "2.1+b/3" gives "Morvane-2.1_b_3.deb".
  for (char c : release.version) version += safe_name_char(c) ? c : '_';
  return "Morvane-" + version + ".deb";
}

std::vector<std::string> package_install_command(const fs::path& package) {
  return {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "--yes", package.string()};
}

LinuxUpdaterInstall::LinuxUpdaterInstall(fs::path folder, ProcessLauncher& processes)
    : folder_(std::move(folder)), processes_(processes) {}

Status LinuxUpdaterInstall::start_installer(const UpdateRelease& release, std::string_view,
                                            std::string_view package) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return err("cannot create " + folder_.string() + ": " + ec.message());
  // Replaces the mode of a folder that existed before as well, and does so before the package is
  // written into it.
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return err("cannot protect " + folder_.string() + ": " + ec.message());
  // pkexec changes the working directory, so a relative path would not be found by the program it
  // starts.
  const fs::path file = fs::absolute(folder_ / installer_file_name(release), ec);
  if (ec) return err("cannot resolve " + folder_.string() + ": " + ec.message());
  if (Status written = write_file_atomic(file, package); !written) return written;

  std::vector<std::string> argv = package_install_command(file);
  ProcessSpec spec{.program = argv.front(), .args = {argv.begin() + 1, argv.end()}};
  auto child = processes_.spawn(spec);
  if (!child.ok()) {
    return err("cannot start the privilege prompt: " + child.error() +
               "; the verified package is " + file.string());
  }
  const ExitStatus status = (*child)->wait();
  if (!status.success()) return err(install_failure(status, **child, file));
  // The result of the removal is ignored, since the install has already succeeded.
  fs::remove(file, ec);  // installed: the copy is no longer needed
  return {};
}

}  // namespace morvane
