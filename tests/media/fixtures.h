// Small media files made at test time with ffmpeg (never committed, never downloaded).
#pragma once

#include <filesystem>
#include <string>

namespace morvane::test {

// Runs ffmpeg quietly with `args` (a command-line tail) writing `out`; true on success.
bool make_media(const std::filesystem::path& out, const std::string& args);
// A mono tone of `seconds` at `rate` Hz in the format the file name's extension asks for.
bool make_tone(const std::filesystem::path& out, double seconds, int rate = 44100);

}  // namespace morvane::test
