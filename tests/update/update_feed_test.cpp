/*
 * Runs the update feed functions on literal text, with no network or files. Version text goes
 * through parse_version and then compare_versions, feed documents through parse_update_feed, and
 * addresses through absolute_address_scheme and address_host. Parsed feeds are checked with ok()
 * before their fields are read. The table of bad feeds pairs an input with a fragment of its error
 * text, so the wording around the fragment may change freely.
 */
#include <gtest/gtest.h>

#include "update/update_feed.h"

namespace morvane {
namespace {

TEST(UpdateFeed, VersionOrder) {
  // Each version is older than the next.
  const char* ascending[] = {"0.3.0",      "0.3.1-alpha",  "0.3.1-alpha.1", "0.3.1-alpha.beta",
                             "0.3.1-beta", "0.3.1-beta.2", "0.3.1-beta.11", "0.3.1-rc.1",
                             "0.3.1",      "0.3.2",        "0.10.0",        "1.0.0"};
  // Neighbours are compared both ways, so the sign must flip when the arguments swap.
  // "0.3.1-beta.2" < "0.3.1-beta.11" and "0.3.2" < "0.10.0" hold because numeric parts compare as
  // numbers; as text, "11" would sort before "2".
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_version(ascending[i]);
    auto b = parse_version(ascending[i + 1]);
    ASSERT_TRUE(a.ok() && b.ok()) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(compare_versions(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare_versions(*b, *a), 0);
  }
  // A leading "v" is dropped and build metadata after "+" takes no part in the order, so the two
  // compare as equal.
  EXPECT_EQ(compare_versions(*parse_version("v0.3.1+build.5"), *parse_version("0.3.1")), 0);
  // The core needs exactly three numbers without leading zeros, identifiers after "-" or "+" may
  // not be empty, and a leading space is refused rather than trimmed.
  for (const char* bad : {"", "0.3", "0.3.1.2", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+",
                          "1.2.3-a..b", " 1.2.3"}) {
    EXPECT_FALSE(parse_version(bad).ok()) << bad;
  }
}

TEST(UpdateFeed, ReleaseDescriptions) {
  auto per_platform = parse_update_feed(R"({
    "version": "0.4.0", "notes": "Новое", "pub_date": "2026-01-02T03:04:05Z",
    "platforms": {
      "linux-x86_64": {"url": "https://u/l", "signature": "L"},
      "windows-x86_64": {"url": "https://u/w.exe", "signature": "W"}}})");
  // With a "platforms" map, url and signature come from the linux-x86_64 entry, while version,
  // notes and pub_date stay at the top level.
  ASSERT_TRUE(per_platform.ok()) << per_platform.error();
  EXPECT_EQ(per_platform->version, "0.4.0");
  EXPECT_EQ(per_platform->notes, "Новое");
  EXPECT_EQ(per_platform->pub_date, "2026-01-02T03:04:05Z");
  EXPECT_EQ(per_platform->url, "https://u/l");
  EXPECT_EQ(per_platform->signature, "L");

  auto top = parse_update_feed(R"({"version": "v1.0.0", "url": "https://u/p", "signature": "S"})");
  ASSERT_TRUE(top.ok()) << top.error();
  // Missing notes read as an empty string, whereas notes of the wrong type are an error in the
  // table below.
  EXPECT_EQ(top->notes, "");
  EXPECT_EQ(top->url, "https://u/p");

  struct Bad {
    const char* json;
    const char* error_part;
  } bad[] = {
      {R"([1])", "not a JSON object"},
      {R"({"version": 1, "url": "u", "signature": "s"})", "\"version\""},
      {R"({"version": "next", "url": "u", "signature": "s"})", "invalid version"},
      {R"({"version": "1.0.0", "signature": "s"})", "\"url\""},
      {R"({"version": "1.0.0", "url": "u"})", "\"signature\""},
      {R"({"version": "1.0.0", "notes": 5, "url": "u", "signature": "s"})", "\"notes\""},
      {R"({"version": "1.0.0", "platforms": {"windows-x86_64": {"url": "u", "signature": "s"}}})",
       "linux-x86_64"},
      {R"({"version": "1.0.0", "platforms": []})", "\"platforms\""},
      {R"({"version": "1.0.0",)", "does not parse"},
  };
  for (const Bad& b : bad) {
    auto r = parse_update_feed(b.json);
    ASSERT_FALSE(r.ok()) << b.json;
    EXPECT_NE(r.error().find(b.error_part), std::string::npos) << b.json << ": " << r.error();
  }
}

TEST(UpdateFeed, AbsoluteAddresses) {
  struct Case {
    const char* address;
    const char* scheme;  // nullptr: not an absolute address
    const char* host;
  } cases[] = {
      {"https://updates.example/windows/latest.json", "https", "updates.example"},
      {"HTTP://127.0.0.1:8080/feed", "http", "127.0.0.1"},
      {"http://user@127.0.0.1/feed", "http", "127.0.0.1"},
      {"https://[::1]:443/", "https", "[::1]"},
      {"ftp://files.example/x", "ftp", "files.example"},
      {"mailto:a@b", "mailto", ""},
      {"/windows/latest.json", nullptr, ""},
      {"updates.example/latest.json", nullptr, ""},
      {"not an address", nullptr, ""},
      {"https://", nullptr, ""},
      {"https:///path", nullptr, ""},
      {"https://host:99999/", nullptr, ""},
      {"1http://host/", nullptr, ""},
      {"", nullptr, ""},
  };
  // The scheme comes back in lower case. The host loses user and port but keeps IPv6 brackets, and
  // "mailto:a@b" has a scheme with an empty host. Port 99999 is refused because ports end at
  // 65535.
  for (const Case& c : cases) {
    auto scheme = absolute_address_scheme(c.address);
    if (c.scheme) {
      ASSERT_TRUE(scheme) << c.address;
      EXPECT_EQ(*scheme, c.scheme) << c.address;
      EXPECT_EQ(address_host(c.address), c.host) << c.address;
    } else {
      EXPECT_FALSE(scheme) << c.address;
    }
  }
}

TEST(UpdateFeed, StatusTexts) {
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
  // A code without a known reason phrase gives the bare number.
  EXPECT_EQ(http_status_text(599), "599");
}

}  // namespace
}  // namespace morvane
