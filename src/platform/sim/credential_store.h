// Simulated credential vault: credentials in memory, by target name.
#pragma once

#include <map>
#include <mutex>

#include "platform/credential_store.h"

namespace morvane::sim {

class SimCredentialStore : public CredentialStore {
 public:
  Result<std::optional<Credential>> read(std::string_view target) override;
  Status write(std::string_view target, const Credential& credential) override;
  Status remove(std::string_view target) override;

  // Every call fails with this text (changing nothing) until it is set to "" again.
  void fail_with(std::string error);
  std::map<std::string, Credential> entries() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, Credential, std::less<>> vault_;
  std::string error_;
};

}  // namespace morvane::sim
