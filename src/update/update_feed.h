// The update feed on the wire: the release description, version comparison, the address rules
// of the feed endpoint and the status texts of failed downloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/updater_install.h"
#include "util/result.h"

namespace morvane {

// The platform entry of "platforms" that this program installs.
inline constexpr std::string_view kUpdatePlatformKey = "linux-x86_64";

// A semantic version "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]"; a leading "v" is allowed.
struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

Result<Version> parse_version(std::string_view text);
// Negative, zero or positive as a is older than, equal to or newer than b (build data ignored).
int compare_versions(const Version& a, const Version& b);

// Reads a release description: "version", optional "notes" and "pub_date", and either
// "platforms" (an object per platform with "url" and "signature") or "url" and "signature" at
// the top. Fails with a readable text on anything else.
Result<UpdateRelease> parse_update_feed(std::string_view json_text,
                                        std::string_view platform_key = kUpdatePlatformKey);

// An address's scheme in lower case when the text is a valid absolute address (scheme, ':',
// and for http and https an authority with a host); none otherwise.
std::optional<std::string> absolute_address_scheme(std::string_view address);
// The host of an http(s) address in lower case ("" when there is none).
std::string address_host(std::string_view address);

// "404 Not Found": the status code and its reason phrase (the code alone when unknown).
std::string http_status_text(long status);

}  // namespace morvane
