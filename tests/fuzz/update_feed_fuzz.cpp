// The update feed and version texts on any bytes: a release or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/update_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)morvane::parse_update_feed(text);
  auto a = morvane::parse_version(text.substr(0, size / 2));
  auto b = morvane::parse_version(text.substr(size / 2));
  if (a && b) (void)morvane::compare_versions(*a, *b);
  (void)morvane::absolute_address_scheme(text);
  (void)morvane::address_host(text);
  return 0;
}
