/*
 * open and save succeed with an empty value rather than an error, so callers must check for
 * emptiness; message answers false.
 */
#include "platform/linux/headless.h"

namespace morvane::linux_os {

Result<std::vector<std::filesystem::path>> HeadlessDialogs::open(const OpenDialogOptions&) {
  return std::vector<std::filesystem::path>{};
}

Result<std::optional<std::filesystem::path>> HeadlessDialogs::save(const SaveDialogOptions&) {
  return std::optional<std::filesystem::path>{};
}

bool HeadlessDialogs::message(const MessageBoxOptions&) {
  return false;
}

}  // namespace morvane::linux_os
