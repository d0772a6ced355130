// The process environment as a lookup function, so the Linux facilities can be tested with an
// environment of the test's own.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/result.h"

namespace morvane::linux_os {

// The value of a variable, or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

EnvLookup process_env();

// $HOME when it is an absolute path, else the home folder of the user's account.
Result<std::filesystem::path> home_folder(const EnvLookup& env);

// The value of a variable when it holds an absolute path; nothing otherwise (the XDG rule:
// relative values are ignored).
std::optional<std::filesystem::path> absolute_env_path(const EnvLookup& env,
                                                       const std::string& name);

}  // namespace morvane::linux_os
