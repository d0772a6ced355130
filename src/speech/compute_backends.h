// The engine's compute back ends are modules loaded at run time: the CPU variant that suits the
// processor (from the plain x86-64 level up to AVX-512) and the Vulkan back end where a Vulkan
// driver exists. They lie beside ggml's own library (the private library folder of an installed
// program, build/bin in the build folder) and are never looked for in the working folder.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace morvane {

// Loads the modules once per process from the folder of ggml's library; later calls return the
// first outcome. Fails when no CPU back end suits the processor or none is there.
Status load_compute_backends();

// The same from the given folder, for the program's own lookup and for tests.
Status load_compute_backends_from(const std::filesystem::path& folder);

}  // namespace morvane
