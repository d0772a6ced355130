// Whole-file reads and writes. Writes go to a temporary file in the same folder that is then
// renamed over the target, so a crash leaves the old file or the new one, never half of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace morvane {

Result<std::string> read_file_bytes(const std::filesystem::path& path);
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace morvane
