// Where the program finds the files it ships with. In the build folder they lie beside the
// program (llama-server, resources/). An installed program, <prefix>/bin/morvane, finds its
// private programs and libraries in <prefix>/lib/morvane and its data in
// <prefix>/share/morvane/resources; the two paths relative to the program's folder are set by
// the build (MORVANE_PRIVATE_FROM_BIN, MORVANE_DATA_FROM_BIN).
#pragma once

#include <filesystem>

namespace morvane {

struct ProgramFiles {
  std::filesystem::path private_dir;    // llama-server and the engine's loadable modules
  std::filesystem::path resources_dir;  // sounds/, davinci/
};

// The places for a program at `executable`: the installed layout when its data folder exists,
// else the build folder's (everything beside the program).
ProgramFiles program_files_for(const std::filesystem::path& executable);
// The same for the running program (/proc/self/exe); relative to the working folder when the
// program's own path cannot be read.
ProgramFiles program_files();

}  // namespace morvane
