/*
 * Checks length and first character, then each byte against explicit ASCII ranges, so the result
 * does not depend on the locale.
 */
#include "platform/single_instance.h"

namespace morvane {

bool valid_app_id(std::string_view app_id) {
  if (app_id.empty() || app_id.size() > 64 || app_id.front() == '.') return false;
  for (char c : app_id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace morvane
