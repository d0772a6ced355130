// Whether the system's privacy settings deny this program the microphone: the consent store
// holds the text value "Value" under a key of the machine and of the user, "Deny" when access
// is refused. A desktop without such a store always answers "allowed".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

inline constexpr std::string_view kMicAllowed = "allowed";
inline constexpr std::string_view kMicDenied = "denied";
inline constexpr std::string_view kMicConsentKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\"
    "microphone";

enum class ConsentRoot { Machine, User };

// Reads the text value "Value" of a key as UTF-16 units with its terminating zero; none when
// the key, the value or a text of that type is missing or cannot be read.
using ConsentReader =
    std::function<std::optional<std::u16string>(ConsentRoot root, std::string_view key)>;

// True only for a value of at most 16 units (terminator included) that reads exactly "Deny".
bool consent_denied(const ConsentReader& read, ConsentRoot root, std::string_view key);

// "denied" when the machine, the user or the user's non-packaged programs are denied, else
// "allowed". Without a reader (no consent store on this desktop) it is "allowed".
std::string microphone_access_status(const ConsentReader& read);

}  // namespace morvane
