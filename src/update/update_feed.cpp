/*
 * Turns the text of a release description into an UpdateRelease and holds the version, address and
 * status helpers that go with it. parse_update_feed reads the JSON, checks the version with
 * parse_version and takes the address and signature either from one platform's entry or from the
 * top level. Errors travel as Result values, and the first one found ends the parse. The version
 * order and the address rules are functions of their arguments alone, with no shared state, so
 * they need no order of calls.
 */
#include "update/update_feed.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "util/ascii.h"
#include "util/json_read.h"

namespace morvane {

namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit);
}

// An empty text is no identifier, which is how "1.0.0-" and "1.0.0-a..b" fail: split hands over
// the empty part between or after the separators. The cast is needed because std::isalnum is
// undefined for negative char values.
bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
  });
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// parts are views into `s`, so its bytes must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = s.find(sep, start);
    // Without a further separator `end` is npos and the count is far too large; substr cuts it to
    // what is left.
    parts.push_back(s.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A numeric part without leading zeros.
bool parse_number(std::string_view s, uint64_t& out) {
  // "0" passes and "01" does not.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  // from_chars reports a value above 2^64-1 as out of range, so 18446744073709551616 is refused
  // instead of wrapping round.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// An empty port is accepted, as in "host:", and so are leading zeros: "0080" passes, "65536" and
// "80a" do not.
bool valid_port(std::string_view s) {
  if (s.empty()) return true;
  uint64_t port = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), port);
  return all_digits(s) && ec == std::errc() && ptr == s.data() + s.size() && port <= 65535;
}

// The member as a string: absent or null give none, another type is an error.
Result<std::optional<std::string>> optional_string(const nlohmann::ordered_json& object,
                                                   const char* name) {
  // The Result carries a wrong type, the optional inside it a missing value, so callers can tell
  // the two apart.
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return err(std::string("the release's \"") + name + "\" is not a string");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> required_string(const nlohmann::ordered_json& object, const char* name,
                                    std::string_view where) {
  auto value = optional_string(object, name);
  if (!value.ok()) return err(value.error());
  if (!*value) return err(std::string("the ") + std::string(where) + " has no \"" + name + "\"");
  // The first star opens the Result, the second the optional. An empty string counts as present.
  return **value;
}

}  // namespace

// Cuts the text from its end: build data, then pre-release, then the three numbers.
// "v1.2.3-rc.1+b-5" loses "v" and "+b-5", gives the pre-release "rc" and "1", and leaves "1.2.3".
Result<Version> parse_version(std::string_view text) {
  std::string_view s = text;
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
  auto bad = [&] { return err("invalid version \"" + std::string(text) + "\""); };
  // The build part goes first because it may hold a '-' itself: in "1.2.3+b-5" the dash search
  // would otherwise find a pre-release that is not there.
  if (size_t plus = s.find('+'); plus != std::string_view::npos) {
    // Build identifiers are checked but not stored, and they may have leading zeros, unlike
    // numeric pre-release ones.
    for (std::string_view id : split(s.substr(plus + 1), '.')) {
      if (!is_identifier(id)) return bad();
    }
    s = s.substr(0, plus);
  }
  Version v;
  if (size_t dash = s.find('-'); dash != std::string_view::npos) {
    for (std::string_view id : split(s.substr(dash + 1), '.')) {
      // "rc.01" is refused while "rc.0" and "rc.01a" pass. compare_versions relies on this when it
      // ranks numeric identifiers by their length.
      if (!is_identifier(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) return bad();
      v.prerelease.emplace_back(id);
    }
    s = s.substr(0, dash);
  }
  std::vector<std::string_view> core = split(s, '.');
  if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
      !parse_number(core[2], v.patch)) {
    return bad();
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release ranks above any of its pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // With at least one list empty, the difference of the two flags is the order: release against
    // pre-release is 1 - 0 = 1, and two releases give 0.
    return static_cast<int>(a.prerelease.empty()) - static_cast<int>(b.prerelease.empty());
  }
  for (size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Numbers are compared as text, so their size has no limit: "9" is shorter than "10" and
      // ranks below it, and texts of equal length sort like their values.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;  // no leading zeros
      if (x != y) return x < y ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // All shared identifiers are equal, so the longer list is newer: "rc" ranks below "rc.1".
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

Result<UpdateRelease> parse_update_feed(std::string_view json_text, std::string_view platform_key) {
  auto parsed = parse_json(json_text, {.reject_duplicate_keys = false});
  if (!parsed.ok()) return err("the release description does not parse: " + parsed.error());
  // A reference into `parsed`, and `entry` below points into the same tree, so `parsed` must live
  // until the fields are copied.
  const nlohmann::ordered_json& feed = *parsed;
  if (!feed.is_object()) return err("the release description is not a JSON object");

  UpdateRelease release;
  auto version = required_string(feed, "version", "release description");
  if (!version.ok()) return err(version.error());
  // Parsed only as a check; the release keeps the text as written, including a leading "v".
  if (auto v = parse_version(*version); !v.ok()) return err(v.error());
  release.version = *version;
  auto notes = optional_string(feed, "notes");
  if (!notes.ok()) return err(notes.error());
  release.notes = notes->value_or("");
  auto pub_date = optional_string(feed, "pub_date");
  if (!pub_date.ok()) return err(pub_date.error());
  release.pub_date = pub_date->value_or("");

  // Starts at the top level and moves to the platform's object when "platforms" exists. From then
  // on a "url" or "signature" at the top is ignored, and a missing platform is an error, not a
  // reason to fall back.
  const nlohmann::ordered_json* entry = &feed;
  std::string where = "release description";
  if (auto platforms = feed.find("platforms"); platforms != feed.end()) {
    if (!platforms->is_object()) return err("the release's \"platforms\" is not an object");
    auto it = platforms->find(std::string(platform_key));
    if (it == platforms->end() || !it->is_object()) {
      return err("the platform `" + std::string(platform_key) +
                 "` was not found in the release's \"platforms\"");
    }
    entry = &*it;
    where = "platform entry";
  }
  auto url = required_string(*entry, "url", where);
  if (!url.ok()) return err(url.error());
  auto signature = required_string(*entry, "signature", where);
  if (!signature.ok()) return err(signature.error());
  release.url = *url;
  release.signature = *signature;
  return release;
}

// Refuses blanks and control bytes anywhere in the address, then checks the scheme's characters.
// "mailto:x" gives "mailto", while ":x", "http:" and "http:x" give none.
std::optional<std::string> absolute_address_scheme(std::string_view address) {
  for (char c : address) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return std::nullopt;
  }
  size_t colon = address.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon + 1 == address.size()) {
    return std::nullopt;
  }
  std::string_view scheme = address.substr(0, colon);
  // The colon is not at position 0 here, so the scheme has a first character to look at.
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  std::string lower = lower_ascii(scheme);
  if ((lower == "http" || lower == "https") && address_host(address).empty()) return std::nullopt;
  return lower;
}

std::string address_host(std::string_view address) {
  size_t colon = address.find(':');
  if (colon == std::string_view::npos || address.substr(colon + 1, 2) != "//") return {};
  std::string_view authority = address.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host;
  std::string_view rest;
  // An IPv6 literal has colons of its own, so its end is the bracket and not the first colon. The
  // brackets stay in the result: "[::1]:80" gives "[::1]".
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    host = authority.substr(0, close + 1);
    rest = authority.substr(close + 1);
  } else {
    size_t port = authority.find(':');
    host = authority.substr(0, port);
    rest = port == std::string_view::npos ? std::string_view() : authority.substr(port);
  }
  // Only a port (possibly empty) may follow the host.
  if (!rest.empty() && (rest[0] != ':' || !valid_port(rest.substr(1)))) return {};
  return lower_ascii(host);
}

std::string http_status_text(long status) {
  static const std::pair<long, const char*> kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return std::to_string(status) + " " + reason;
  }
  // A code outside the table, such as 599, gives just "599".
  return std::to_string(status);
}

}  // namespace morvane
