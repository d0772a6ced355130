// The engine's compute back ends are modules loaded at run time: the CPU variant that suits the
// processor (from the plain x86-64 level up to AVX-512) and the Vulkan back end where a Vulkan
// driver exists. They lie in the program's private library folder, never found through the working
// folder.
#pragma once

#include <filesystem>
#include <vector>

#include "util/result.h"

namespace morvane {

// Loads the modules once per process from the first of the private library folders that holds
// a CPU back end; later calls return the first outcome. Fails when no folder holds one.
Status load_compute_backends();

// The same from the given folders, for the program's own lookup and for tests.
Status load_compute_backends_from(const std::vector<std::filesystem::path>& folders);

}  // namespace morvane
