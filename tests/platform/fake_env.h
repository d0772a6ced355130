// An environment of the test's own for the Linux facilities.
#pragma once

#include <map>
#include <string>

#include "platform/linux/env.h"

namespace morvane::test {

inline linux_os::EnvLookup fake_env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace morvane::test
