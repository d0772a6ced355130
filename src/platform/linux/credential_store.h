// Credentials on Linux: items of the desktop keyring (Secret Service, through libsecret), one
// per target, labelled with the target and found by it. Secrets are never written in the clear:
// where no Secret Service runs, reading finds nothing and writing fails with the reason.
//
// An earlier version kept the credentials in a 0600 JSON file of the data folder; the first call
// that reaches the keyring moves those credentials into it and removes the file.
#pragma once

#include <filesystem>
#include <mutex>

#include "platform/credential_store.h"

namespace morvane::linux_os {

class SecretCredentialStore : public CredentialStore {
 public:
  explicit SecretCredentialStore(std::filesystem::path legacy_file);

  Result<std::optional<Credential>> read(std::string_view target) override;
  Status write(std::string_view target, const Credential& credential) override;
  Status remove(std::string_view target) override;

 private:
  // Moves the credentials of the old file into the keyring, then deletes the file; the file
  // stays until every one of them is stored.
  Status migrate_legacy_file();

  std::mutex mu_;
  const std::filesystem::path legacy_file_;
};

}  // namespace morvane::linux_os
