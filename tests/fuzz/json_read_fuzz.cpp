// The strict JSON reader on any bytes: it answers a value or an error, never crashes, and a value
// it accepts is written back as text it accepts again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/json_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const morvane::JsonReadOptions& options :
       {morvane::JsonReadOptions{}, morvane::kUserFileReading,
        morvane::JsonReadOptions{.reject_duplicate_keys = false, .max_depth = 16}}) {
    auto value = morvane::parse_json(text, options);
    if (!value) continue;
    if (!morvane::parse_json(value->dump(), {.reject_duplicate_keys = false})) std::abort();
  }
  return 0;
}
