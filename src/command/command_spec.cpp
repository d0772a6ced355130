/*
 * Formats the error for an unavailable command, naming the command and its owner.
 */
#include "command/command_spec.h"

namespace morvane {

std::string not_built_yet_error(std::string_view command, std::string_view owner) {
  return "command `" + std::string(command) + "` is not available yet (" + std::string(owner) + ")";
}

}  // namespace morvane
