// Credentials on Linux, for now: one JSON file in the program's data folder, readable and
// writable by the user alone (mode 0600, replaced whole on every change). The secrets are not
// encrypted on disk; a desktop keyring (Secret Service) is to replace this file.
#pragma once

#include <filesystem>
#include <mutex>

#include "platform/credential_store.h"

namespace morvane::linux_os {

class FileCredentialStore : public CredentialStore {
 public:
  explicit FileCredentialStore(std::filesystem::path file);

  Result<std::optional<Credential>> read(std::string_view target) override;
  Status write(std::string_view target, const Credential& credential) override;
  Status remove(std::string_view target) override;

 private:
  std::mutex mu_;
  const std::filesystem::path file_;
};

}  // namespace morvane::linux_os
