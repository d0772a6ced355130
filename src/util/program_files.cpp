/*
 * Derives the folders of shipped files from the executable's path, choosing the layout by whether
 * the installed data folder exists.
 */
#include "util/program_files.h"

namespace morvane {

namespace fs = std::filesystem;

ProgramFiles program_files_for(const fs::path& executable) {
  const fs::path bin = executable.parent_path();
  const fs::path installed_resources =
      (bin / MORVANE_DATA_FROM_BIN / "resources").lexically_normal();
  std::error_code ec;
  // An empty `bin` would make the test look relative to the working folder. With `ec`, a failed
  // lookup counts as absent instead of throwing.
  if (!bin.empty() && fs::is_directory(installed_resources, ec)) {
    return {(bin / MORVANE_PRIVATE_FROM_BIN).lexically_normal(), installed_resources};
  }
  return {bin, bin / "resources"};
}

ProgramFiles program_files() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return program_files_for(ec ? fs::path() : exe);
}

}  // namespace morvane
