// Where the program's private libraries and helper programs lie, relative to the program itself,
// so that an installed copy and the build tree both find theirs without absolute paths.
#pragma once

#include <filesystem>
#include <vector>

namespace morvane {

// The folder of the running executable; empty when it cannot be read.
std::filesystem::path program_folder();

// The folders that may hold the private libraries, most likely first: the installed layout's
// (the library folder beside the program's bin folder) and the build tree's (below the folder of
// the program; tests and benchmarks one level down reach it through the first form).
std::vector<std::filesystem::path> private_lib_folders(const std::filesystem::path& program_folder);

}  // namespace morvane
