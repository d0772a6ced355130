#include "util/program_files.h"

namespace morvane {

namespace fs = std::filesystem;

fs::path program_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

std::vector<fs::path> private_lib_folders(const fs::path& program_folder) {
  const fs::path relative = MORVANE_PRIVATE_LIBDIR;
  return {(program_folder / ".." / relative).lexically_normal(),
          (program_folder / relative).lexically_normal()};
}

}  // namespace morvane
