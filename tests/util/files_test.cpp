#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"
#include "util/files.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Only regular files are read: a folder, a pipe with no writer or a link to an endless device
// once threw, hung or filled memory. Each is refused at once.
TEST(ReadFileBytes, RefusesAnythingButARegularFile) {
  test::TempDir tmp;
  fs::create_directory(tmp / "folder");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", tmp / "zero");
  for (const char* name : {"folder", "pipe", "zero"}) {
    Result<std::string> r = read_file_bytes(tmp / name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), (tmp / name).string() + " is not a regular file");
  }
  EXPECT_FALSE(read_file_bytes(tmp / "missing").ok());
}

TEST(ReadFileBytes, ReadsToTheEndWithinTheLimit) {
  test::TempDir tmp;
  test::write_file(tmp / "f", std::string(200000, 'x'));
  EXPECT_EQ(read_file_bytes(tmp / "f", 200000).value_or(""), std::string(200000, 'x'));
  Result<std::string> longer = read_file_bytes(tmp / "f", 199999);
  ASSERT_FALSE(longer.ok());
  EXPECT_EQ(longer.error(), (tmp / "f").string() + " is larger than 199999 bytes");
  // Files under /proc report no size but have content.
  EXPECT_NE(read_file_bytes("/proc/self/status").value_or("").find("Name:"), std::string::npos);
}

// The data folder holds the dictation history: it is made for its owner alone, with missing
// parents, and a folder left open by an earlier version is closed to the group and others.
TEST(MakePrivateFolder, LeavesAFolderOnlyItsOwnerMayEnter) {
  test::TempDir tmp;
  const fs::path fresh = tmp / "a" / "b" / "data";
  const fs::path open = tmp / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  for (const fs::path& folder : {fresh, open}) {
    ASSERT_TRUE(make_private_folder(folder).ok()) << folder;
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  }
  test::write_file(tmp / "file", "x");
  EXPECT_FALSE(make_private_folder(tmp / "file").ok());
}

}  // namespace
}  // namespace morvane
