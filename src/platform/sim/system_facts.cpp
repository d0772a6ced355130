/*
 * Answers each fact from one in-memory record and each folder from a map, both under the same
 * mutex. The plain getters go through info(), which copies the whole record under the lock. Two
 * getter calls can therefore straddle a set_info() and mix old and new values; call info() once
 * for a consistent set.
 */
#include "platform/sim/system_facts.h"

namespace morvane::sim {

std::string SimSystemFacts::os_name() const {
  return info().os_name;
}
std::string SimSystemFacts::os_version() const {
  return info().os_version;
}
std::string SimSystemFacts::processor_name() const {
  return info().processor_name;
}
unsigned SimSystemFacts::processor_count() const {
  return info().processor_count;
}
std::optional<uint64_t> SimSystemFacts::total_memory_bytes() const {
  return info().total_memory_bytes;
}
std::string SimSystemFacts::ui_language() const {
  return info().ui_language;
}

Result<std::filesystem::path> SimSystemFacts::known_folder(KnownFolder folder) const {
  std::lock_guard lock(mu_);
  auto it = folders_.find(folder);
  // A folder never set, or unset again, is an error rather than an empty path.
  if (it == folders_.end()) return err("the known folder is not set");
  return it->second;
}

void SimSystemFacts::set_info(SimSystemInfo info) {
  std::lock_guard lock(mu_);
  info_ = std::move(info);
}

SimSystemInfo SimSystemFacts::info() const {
  std::lock_guard lock(mu_);
  return info_;
}

void SimSystemFacts::set_folder(KnownFolder folder, std::filesystem::path path) {
  std::lock_guard lock(mu_);
  folders_[folder] = std::move(path);
}

void SimSystemFacts::unset_folder(KnownFolder folder) {
  std::lock_guard lock(mu_);
  folders_.erase(folder);
}

}  // namespace morvane::sim
