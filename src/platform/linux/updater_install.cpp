#include "platform/linux/updater_install.h"

#include <cctype>

#include "util/files.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

bool safe_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// The package address's extension ("exe", "msi"), when it is short and plain.
std::string url_extension(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view name = url.substr(url.rfind('/') + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 8) return {};
  for (char c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  }
  return std::string(ext);
}

}  // namespace

std::string installer_file_name(const UpdateRelease& release) {
  std::string version;
  for (char c : release.version) version += safe_name_char(c) ? c : '_';
  std::string name = "Morvane-" + version + "-setup";
  std::string ext = url_extension(release.url);
  if (!ext.empty()) name += "." + ext;
  return name;
}

LinuxUpdaterInstall::LinuxUpdaterInstall(fs::path folder) : folder_(std::move(folder)) {}

Status LinuxUpdaterInstall::start_installer(const UpdateRelease& release,
                                            std::string_view install_mode,
                                            std::string_view package) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return err("cannot create " + folder_.string() + ": " + ec.message());
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return err("cannot protect " + folder_.string() + ": " + ec.message());
  fs::path file = folder_ / installer_file_name(release);
  if (Status written = write_file_atomic(file, package); !written) return written;
  std::lock_guard lock(mu_);
  commands_.push_back({file.string(), "--install-mode=" + std::string(install_mode)});
  // Nothing is run yet, so the program must not quit as if an installer had taken over.
  return err("updates are installed by hand on this system; the verified package is " +
             file.string());
}

std::vector<std::vector<std::string>> LinuxUpdaterInstall::recorded_commands() const {
  std::lock_guard lock(mu_);
  return commands_;
}

}  // namespace morvane
