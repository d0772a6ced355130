/*
 * Reads paths from an environment lookup passed in by the caller, with the account database as the
 * fallback for the home folder.
 */
#include "platform/linux/env.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace morvane::linux_os {

EnvLookup process_env() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    // Copied, as a later change to the environment may invalidate the pointer from getenv.
    return std::string(value);
  };
}

std::optional<std::filesystem::path> absolute_env_path(const EnvLookup& env,
                                                       const std::string& name) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

Result<std::filesystem::path> home_folder(const EnvLookup& env) {
  if (auto home = absolute_env_path(env, "HOME")) return *home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // The strings of pw point into buf, so the path is built while buf lives. A missing account
  // returns 0 with found null, hence both tests.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return err("the home folder is unknown");
}

}  // namespace morvane::linux_os
