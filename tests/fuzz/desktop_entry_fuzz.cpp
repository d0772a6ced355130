// The desktop-entry reader on any bytes: the entry's keys and its command line as arguments (or
// an error), never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/desktop_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane::linux_os;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  DesktopEntry entry = parse_desktop_entry(text);
  (void)entry.listed();
  (void)exec_arguments(entry, "/usr/share/applications/fuzz.desktop");
  return 0;
}
