/*
 * Answers allowed or denied by probing up to three consent keys through the supplied reader,
 * stopping at the first that says Deny; a missing, unreadable or oversized value counts as no
 * denial.
 */
#include "dictation/mic_access.h"

namespace morvane {

namespace {
constexpr size_t kConsentValueUnits = 16;  // a 32-byte read buffer
}

bool consent_denied(const ConsentReader& read, ConsentRoot root, std::string_view key) {
  if (!read) return false;
  std::optional<std::u16string> value = read(root, key);
  if (!value || value->size() > kConsentValueUnits) return false;
  // Just one terminator is removed, so Deny followed by two zeros does not match.
  if (!value->empty() && value->back() == u'\0') value->pop_back();
  return *value == u"Deny";
}

std::string microphone_access_status(const ConsentReader& read) {
  const std::string key(kMicConsentKey);
  const bool denied = consent_denied(read, ConsentRoot::Machine, key) ||
                      consent_denied(read, ConsentRoot::User, key) ||
                      consent_denied(read, ConsentRoot::User, key + "\\NonPackaged");
  return std::string(denied ? kMicDenied : kMicAllowed);
}

}  // namespace morvane
