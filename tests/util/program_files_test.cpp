#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "util/program_files.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The build folder keeps everything beside the program; an installed program (bin/ with the
// data folder beside it) looks in lib/morvane and share/morvane. A bin folder without the
// installed data (a copy of the build) keeps the build's places.
TEST(ProgramFiles, FollowTheLayoutTheProgramRunsIn) {
  struct Case {
    const char* name;
    std::vector<const char*> folders;  // made under the temp folder
    const char* executable;
    const char* private_dir;
    const char* resources_dir;
  };
  const Case cases[] = {
      {"build folder", {"build/resources"}, "build/morvane", "build", "build/resources"},
      {"installed",
       {"usr/bin", "usr/lib/morvane", "usr/share/morvane/resources"},
       "usr/bin/morvane",
       "usr/lib/morvane",
       "usr/share/morvane/resources"},
      {"bin without installed data",
       {"opt/bin/resources"},
       "opt/bin/morvane",
       "opt/bin",
       "opt/bin/resources"},
  };
  for (const Case& c : cases) {
    test::TempDir tmp;
    for (const char* folder : c.folders) fs::create_directories(tmp / folder);
    ProgramFiles files = program_files_for(tmp / c.executable);
    EXPECT_EQ(files.private_dir, tmp / c.private_dir) << c.name;
    EXPECT_EQ(files.resources_dir, tmp / c.resources_dir) << c.name;
  }
}

}  // namespace
}  // namespace morvane
