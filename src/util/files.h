// Whole-file reads and writes. Writes go to a temporary file in the same folder that is then
// renamed over the target, so a crash leaves the old file or the new one, never half of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace morvane {

// Reads a regular file of at most `max_bytes`. Anything else (a folder, a pipe, a device, a link
// to one) is refused without a blocking read, and so is a longer file.
inline constexpr size_t kDefaultReadLimit = size_t{1} << 30;
Result<std::string> read_file_bytes(const std::filesystem::path& path,
                                    size_t max_bytes = kDefaultReadLimit);
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace morvane
