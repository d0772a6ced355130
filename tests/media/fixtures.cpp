/*
 * Runs ffmpeg through the shell: the output path goes inside single quotes and so must contain
 * none, while `args` is passed as written and brings its own quoting.
 */
#include "media/fixtures.h"

#include <cstdlib>

namespace morvane::test {

bool make_media(const std::filesystem::path& out, const std::string& args) {
  std::filesystem::create_directories(out.parent_path());
  std::string command = "ffmpeg -nostdin -loglevel error -y " + args + " '" + out.string() + "'";
  return std::system(command.c_str()) == 0;
}

bool make_tone(const std::filesystem::path& out, double seconds, int rate) {
  return make_media(out, "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
                             ":duration=" + std::to_string(seconds));
}

}  // namespace morvane::test
