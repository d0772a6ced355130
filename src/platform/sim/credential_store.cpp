/*
 * Keeps credentials in a map by target name; while error_ is set, read, write and remove return it
 * before touching the map, but entries() still shows what is stored.
 */
#include "platform/sim/credential_store.h"

namespace morvane::sim {

Result<std::optional<Credential>> SimCredentialStore::read(std::string_view target) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  auto it = vault_.find(target);
  // A missing target is a success without a value, which callers can tell from a failed read.
  if (it == vault_.end()) return std::optional<Credential>{};
  return std::optional<Credential>{it->second};
}

Status SimCredentialStore::write(std::string_view target, const Credential& credential) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  if (target.empty()) return err("empty credential target");
  vault_[std::string(target)] = credential;
  return {};
}

Status SimCredentialStore::remove(std::string_view target) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  auto it = vault_.find(target);
  if (it != vault_.end()) vault_.erase(it);
  return {};
}

void SimCredentialStore::fail_with(std::string error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

std::map<std::string, Credential> SimCredentialStore::entries() const {
  std::lock_guard lock(mu_);
  // vault_ has a different comparator and so a different map type from the result; the entries are
  // copied as a range.
  return {vault_.begin(), vault_.end()};
}

}  // namespace morvane::sim
