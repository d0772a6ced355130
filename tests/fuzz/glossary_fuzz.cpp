// The glossary reader on any text: a list of entries, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)morvane::parse_glossary(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
