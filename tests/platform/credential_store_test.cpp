#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include "platform/linux/credential_store.h"
#include "platform/sim/credential_store.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The same contract for the simulated vault and the desktop keyring.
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

// True once some program owns the Secret Service name on the session bus. Asking the service
// itself before that would let the bus start a keyring daemon of its own, locked, which never
// answers without a prompt.
bool secret_service_owned() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  bool owned = false;
  if (bus != nullptr) {
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    owned = dbus_bus_name_has_owner(bus, "org.freedesktop.secrets", &error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }
  dbus_error_free(&error);
  return owned;
}

// A private session bus with gnome-keyring's Secret Service, unlocked, in a fresh home; both
// daemons stay in the foreground and are stopped by the test.
class DesktopKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    setenv("HOME", dir_.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::string address;
    bus_ = start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, nullptr, &address);
    ASSERT_GT(bus_, 0) << "dbus-daemon cannot start";
    ASSERT_FALSE(address.empty()) << "dbus-daemon printed no address";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    keyring_ = start({"gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground"},
                     "testpass", nullptr);
    ASSERT_GT(keyring_, 0) << "gnome-keyring-daemon cannot start";
    // Ready once our daemon holds the name and a write goes through; give up (and fail) after
    // the deadline each.
    ASSERT_TRUE(test::eventually(secret_service_owned, test::kBusyMachineDeadline, 100ms))
        << "gnome-keyring-daemon did not take the Secret Service name";
    linux_os::SecretCredentialStore probe("");
    ASSERT_TRUE(test::eventually(
        [&] {
          return probe.write("Morvane/probe", {"Morvane", "p"}).ok();
        },
        test::kBusyMachineDeadline, 100ms))
        << "the Secret Service does not answer";
    ASSERT_TRUE(probe.remove("Morvane/probe"));
  }
  void TearDown() override {
    for (pid_t pid : {keyring_, bus_}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }

  // Starts a program with `input` on its standard input; reads its first output line into
  // `line` when asked.
  static pid_t start(std::vector<std::string> argv, const char* input, std::string* line) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      if (line) dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (input) (void)!write(in[1], input, strlen(input));
    close(in[1]);
    if (line) {
      char c;
      while (read(out[0], &c, 1) == 1 && c != '\n') line->push_back(c);
    }
    close(out[0]);
    return pid;
  }

  test::TempDir dir_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

TEST_F(DesktopKeyring, KeepsKeysAcrossARestartDeletesThemAndTakesOverTheOldFile) {
  {
    linux_os::SecretCredentialStore store(dir_ / "credentials.json");
    check_round_trip(store);
    ASSERT_TRUE(store.write("Morvane/openai", {"Morvane", "sk-restart"}));
  }
  linux_os::SecretCredentialStore restarted(dir_ / "credentials.json");
  EXPECT_EQ((*restarted.read("Morvane/openai"))->secret, "sk-restart");
  ASSERT_TRUE(restarted.remove("Morvane/openai"));
  EXPECT_FALSE(*restarted.read("Morvane/openai"));
  EXPECT_FALSE(restarted.write("Morvane/x", {"Morvane", "\xff"}));
  EXPECT_FALSE(fs::exists(dir_ / "credentials.json"));  // nothing is written in the clear

  // The old plain file is moved into the keyring and removed. (One test per process: the
  // keyring client keeps its first session bus.)
  fs::path file = dir_ / "data" / "credentials.json";
  test::write_file(file, R"({"Morvane/claude": {"user": "Morvane", "secret": "sk-old"}})");
  linux_os::SecretCredentialStore store(file);
  auto read = store.read("Morvane/claude");
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(*read);
  EXPECT_EQ((*read)->secret, "sk-old");
  EXPECT_FALSE(fs::exists(file));
}

TEST(SecretCredentialStore, WithoutASecretServiceSavingFails) {
  test::TempDir dir;
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  linux_os::SecretCredentialStore store("");
  Status saved = store.write("Morvane/claude", {"Morvane", "sk-1"});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().find("sk-1"), std::string::npos);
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
