#include <gtest/gtest.h>

#include "platform/linux/desktop_loader.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using linux_os::LoadedDesktopModule;

// The folder a case loads from, with the module file it puts there (if any).
struct LoadCase {
  const char* name;
  const char* module_source;  // a built module copied in as the desktop module; null for none
  const char* contents;       // written as the module file instead; null for none
  bool relative;              // the folder given as a relative path
  const char* error;          // part of the expected error
};

TEST(DesktopLoader, RefusesWhatIsNotTheModuleWithTheReason) {
  const LoadCase cases[] = {
      {"relative folder", MORVANE_FAKE_DESKTOP_MODULE, nullptr, true, "folder is unknown"},
      {"no module file", nullptr, nullptr, false, "no desktop module"},
      {"not a shared object", nullptr, "#!/bin/sh\n", false, "cannot load the desktop module"},
      {"no entry point", MORVANE_EMPTY_MODULE, nullptr, false, "has no entry point"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path file = dir / linux_os::kDesktopModuleFile;
    if (c.module_source) fs::copy_file(c.module_source, file);
    if (c.contents) test::write_file(file, c.contents);
    auto loaded = LoadedDesktopModule::load(c.relative ? fs::path("modules") : dir.path());
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find(c.error), std::string::npos) << loaded.error();
  }
}

TEST(DesktopLoader, LoadsTheModuleFromItsFolderAndReachesItsEntry) {
  test::TempDir dir;
  fs::copy_file(MORVANE_FAKE_DESKTOP_MODULE, dir / linux_os::kDesktopModuleFile);
  auto loaded = LoadedDesktopModule::load(dir.path());
  ASSERT_TRUE(loaded) << loaded.error();
  auto ui = (*loaded)->module().start_ui("morvane");
  ASSERT_FALSE(ui);
  EXPECT_EQ(ui.error(), "fake desktop for morvane");
}

}  // namespace
}  // namespace morvane
