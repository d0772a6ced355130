#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/linux/credential_store.h"
#include "platform/sim/credential_store.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

mode_t file_mode(const std::filesystem::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// The same contract for the simulated vault and the file on Linux.
void check_round_trip(CredentialStore& store) {
  auto missing = store.read("Morvane/claude");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  ASSERT_TRUE(store.write("Morvane/claude", {"Morvane", "sk-ant-1"}));
  ASSERT_TRUE(store.write("Morvane/gemini", {"Morvane", "g-2"}));
  ASSERT_TRUE(store.write("Morvane/claude", {"Morvane", "sk-ant-3"}));
  auto read = store.read("Morvane/claude");
  ASSERT_TRUE(read);
  ASSERT_TRUE(*read);
  EXPECT_EQ((*read)->user, "Morvane");
  EXPECT_EQ((*read)->secret, "sk-ant-3");
  ASSERT_TRUE(store.remove("Morvane/claude"));
  ASSERT_TRUE(store.remove("Morvane/claude"));  // already gone: no error
  EXPECT_FALSE(*store.read("Morvane/claude"));
  EXPECT_EQ((*store.read("Morvane/gemini"))->secret, "g-2");
}

TEST(FileCredentialStore, KeepsCredentialsInAFileOnlyTheUserCanRead) {
  test::TempDir dir;
  std::filesystem::path file = dir / "data" / "credentials.json";
  linux_os::FileCredentialStore store(file);
  check_round_trip(store);
  EXPECT_EQ(file_mode(file), 0600u);

  // A file that others could read is replaced by a private one at the next write.
  chmod(file.c_str(), 0644);
  ASSERT_TRUE(store.write("Morvane/openai", {"Morvane", "sk-4"}));
  EXPECT_EQ(file_mode(file), 0600u);
  linux_os::FileCredentialStore reopened(file);
  EXPECT_EQ((*reopened.read("Morvane/openai"))->secret, "sk-4");
  EXPECT_FALSE(store.write("Morvane/x", {"Morvane", "\xff"}));
}

TEST(FileCredentialStore, DamagedFileIsReportedAndNeverOverwritten) {
  test::TempDir dir;
  std::filesystem::path file = dir / "credentials.json";
  for (const char* damaged : {"{not json", "[]", "{\"Morvane/claude\": {\"user\": 1}}"}) {
    test::write_file(file, damaged);
    linux_os::FileCredentialStore store(file);
    EXPECT_FALSE(store.read("Morvane/claude")) << damaged;
    EXPECT_FALSE(store.write("Morvane/claude", {"Morvane", "k"})) << damaged;
    EXPECT_FALSE(store.remove("Morvane/claude")) << damaged;
    EXPECT_EQ(test::read_file(file), damaged);
  }
}

TEST(SimCredentialStore, VaultKeepsCredentialsAndFailsOnRequest) {
  sim::SimCredentialStore store;
  check_round_trip(store);
  store.fail_with("Credential Manager refused");
  Status s = store.write("Morvane/openai", {"Morvane", "k"});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Credential Manager refused");
  store.fail_with("");
  EXPECT_EQ(store.entries().size(), 1u);
}

}  // namespace
}  // namespace morvane
