/*
 * Checks each target first, then passes it to record, which applies the scripted error or logs the
 * call.
 */
#include "platform/sim/opener.h"

namespace morvane::sim {

namespace fs = std::filesystem;

Status SimOpener::open_url(std::string_view address) {
  if (address.empty()) return err("empty address");
  return record(OpenKind::Url, std::string(address));
}

Status SimOpener::open_folder(const fs::path& folder) {
  std::error_code ec;
  // With the error_code overload a file system error does not throw but counts as a missing
  // folder. A path to a plain file fails here too.
  if (!fs::is_directory(folder, ec)) return err("no folder " + folder.string());
  return record(OpenKind::Folder, fs::absolute(folder, ec).string());
}

Status SimOpener::reveal(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return err("no file " + file.string());
  return record(OpenKind::Reveal, fs::absolute(file, ec).string());
}

Status SimOpener::record(OpenKind kind, std::string target) {
  std::lock_guard lock(mu_);
  // Reached only after the target checks, so a missing file reports its own error even when error_
  // is set.
  if (!error_.empty()) return err(error_);
  calls_.push_back({kind, std::move(target)});
  return {};
}

void SimOpener::fail_with(std::string error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

std::vector<OpenCall> SimOpener::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

}  // namespace morvane::sim
