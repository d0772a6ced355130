/*
 * Checks how a second start finds the running copy, hands over its arguments and leaves, first
 * with the in-memory host and then with the Linux version, which uses a lock and a socket in a
 * folder. The Linux tests share a fixture whose handler stores what it hears and wakes the test
 * through the clock. Each copy is a local of its test, so it ends before the fixture members its
 * handler writes to.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <gtest/gtest.h>

#include "platform/linux/single_instance.h"
#include "platform/sim/single_instance.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

// The last argument holds a space, quotes and a non-ASCII letter, so splitting on blanks or
// dropping bytes would show in the comparison.
const InstanceArgs kSecondStart{{"/opt/morvane/morvane", "--background", "a b «ё»"}, "/home/u"};

TEST(SimSingleInstance, SecondStartHandsItsArgumentsToTheFirstCopy) {
  auto host = std::make_shared<sim::SimInstanceHost>();
  sim::SimSingleInstance first(host), second(host), third(host);
  std::vector<InstanceArgs> heard;
  auto role = first.acquire("app.morvane.desktop", {}, [&](InstanceArgs a) { heard.push_back(a); });
  ASSERT_TRUE(role);
  EXPECT_EQ(*role, InstanceRole::Primary);

  role = second.acquire("app.morvane.desktop", kSecondStart, nullptr);
  ASSERT_TRUE(role);
  EXPECT_EQ(*role, InstanceRole::Secondary);
  // Checked without any waiting: the simulated handover has reached the handler by the time
  // acquire returns.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].args, kSecondStart.args);
  EXPECT_EQ(heard[0].working_dir, "/home/u");

  first.release();  // the first copy ends: the next start owns the id
  role = third.acquire("app.morvane.desktop", {}, nullptr);
  ASSERT_TRUE(role);
  EXPECT_EQ(*role, InstanceRole::Primary);
  EXPECT_FALSE(third.acquire("../evil", {}, nullptr));
}

TEST(InstanceMessage, RoundTripsArgumentsAndRejectsForeignMessages) {
  std::optional<InstanceArgs> back =
      linux_os::decode_instance_args(linux_os::encode_instance_args(kSecondStart));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, kSecondStart.args);
  EXPECT_EQ(back->working_dir, kSecondStart.working_dir);

  // The explicit length of 9 keeps both NUL bytes (5 + 1 + 2 + 1). Built from the bare literal,
  // the string would stop after "other" and test a missing terminator instead of a foreign tag.
  EXPECT_FALSE(linux_os::decode_instance_args(std::string("other\0/x\0", 9)));
  EXPECT_FALSE(linux_os::decode_instance_args("morvane-instance-1"));  // no terminator
  EXPECT_FALSE(linux_os::decode_instance_args(""));
}

class LinuxSingleInstanceTest : public ::testing::Test {
 protected:
  // acquire refuses a folder that others can enter, so the mode is set here and does not depend on
  // how TempDir creates the folder.
  void SetUp() override { chmod(dir.path().c_str(), 0700); }

  // Waits (through the clock) until the first copy's handler has run `n` times.
  void await_heard(size_t n) {
    // The limit is the largest time there is, so in practice only the count ends this wait.
    clock.wait_until(SteadyTime::max(), [&] { return heard_count.load() >= n; });
  }

  SecondStartHandler recorder() {
    return [this](InstanceArgs a) {
      {
        std::lock_guard lock(mu);
        heard.push_back(std::move(a));
      }
      // Raised after the push, so whoever reads n here finds at least n entries in the vector. The
      // wake comes last because a waiter woken earlier could still see the old count.
      ++heard_count;
      clock.wake_all();
    };
  }

  test::TempDir dir;
  RealClock clock;
  std::mutex mu;
  std::vector<InstanceArgs> heard;
  std::atomic<size_t> heard_count{0};
};

TEST_F(LinuxSingleInstanceTest, SecondStartHandsOverThroughTheSocketAndTheIdFreesOnExit) {
  {
    linux_os::LinuxSingleInstance first(clock, dir.path());
    auto role = first.acquire("app.morvane.desktop", {}, recorder());
    ASSERT_TRUE(role) << role.error();
    EXPECT_EQ(*role, InstanceRole::Primary);

    // Two starts in turn show that the first copy goes on listening after it has served one.
    for (int i = 0; i < 2; ++i) {
      linux_os::LinuxSingleInstance second(clock, dir.path());
      role = second.acquire("app.morvane.desktop", kSecondStart, nullptr);
      ASSERT_TRUE(role) << role.error();
      EXPECT_EQ(*role, InstanceRole::Secondary);
    }
    await_heard(2);
    // The handler may run on another thread, so the vector is read under the same mutex that
    // guards the push.
    std::lock_guard lock(mu);
    EXPECT_EQ(heard[1].args, kSecondStart.args);
    EXPECT_EQ(heard[1].working_dir, "/home/u");
  }
  // The first copy has ended: the lock is free and its socket gone.
  linux_os::LinuxSingleInstance next(clock, dir.path());
  auto role = next.acquire("app.morvane.desktop", {}, nullptr);
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::Primary);
}

TEST_F(LinuxSingleInstanceTest, StaleSocketOfACrashedCopyDoesNotBlockTheNextStart) {
  // A plain file in the place of the socket is enough: what is left at that path must be cleared
  // before the new socket can be bound there.
  test::write_file(dir / "app.morvane.desktop.sock", "stale");
  linux_os::LinuxSingleInstance first(clock, dir.path());
  auto role = first.acquire("app.morvane.desktop", {}, recorder());
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::Primary);
  // Becoming Primary proves only that the id was free; a second start proves that the new socket
  // works too.
  linux_os::LinuxSingleInstance second(clock, dir.path());
  role = second.acquire("app.morvane.desktop", kSecondStart, nullptr);
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::Secondary);
  await_heard(1);
}

TEST_F(LinuxSingleInstanceTest, FolderOthersCanEnterOrABadIdIsRefused) {
  linux_os::LinuxSingleInstance instance(clock, dir.path());
  // Tried while the folder is still private, so the refusal can only come from the id.
  EXPECT_FALSE(instance.acquire("../app", {}, nullptr));
  chmod(dir.path().c_str(), 0755);
  Result<InstanceRole> role = instance.acquire("app.morvane.desktop", {}, nullptr);
  ASSERT_FALSE(role);
  EXPECT_NE(role.error().find("not a private folder"), std::string::npos);
}

}  // namespace
}  // namespace morvane
