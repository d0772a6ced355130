// The meetings file reader on any bytes: a list or an error, never a crash; a list it reads is
// written back as a file it reads again to the same list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "meetings/meetings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto meetings = parse_meetings_text(text);
  if (!meetings) return 0;
  std::string written = meetings_file_text(*meetings);
  auto again = parse_meetings_text(written);
  if (!again || meetings_file_text(*again) != written) __builtin_trap();
  return 0;
}
