// Generic credentials (a user name and a secret) kept by the system under a target name, such
// as the cloud providers' keys under "Morvane/<provider>". Secrets never go to a log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace morvane {

struct Credential {
  std::string user;
  std::string secret;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Nothing when no credential has the target; an error when the store cannot be read.
  virtual Result<std::optional<Credential>> read(std::string_view target) = 0;
  virtual Status write(std::string_view target, const Credential& credential) = 0;
  virtual Status remove(std::string_view target) = 0;  // a missing credential is no error
};

}  // namespace morvane
