/*
 * Checks the lowering of the sound output during a recording, with a simulated volume and a fake
 * clock. A start asks for a level in percent, which takes effect 500 ms later; a stop, a quit or
 * the destruction of the object gives back the level saved before. The work may finish on another
 * thread, so tests move the clock and then call settle() before reading the volume. With a file
 * path given, the saved level is also kept on disk, so that a later run can restore it.
 */
#include "dictation/ducking.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/sim/output_volume.h"
#include "support/temp_dir.h"

namespace morvane::test {
namespace {

using std::chrono::milliseconds;

class DuckingTest : public ::testing::Test {
 protected:
  DuckingTest() { volume_.set_level(0.6f); }

  // Moving the clock makes the delayed work due; settle() waits until it is done, so the level can
  // be read at once.
  void advance(int ms) {
    clock_.advance(milliseconds(ms));
    ducking_.settle();
  }
  void stop() {
    ducking_.restore_later();
    ducking_.settle();
  }

  FakeClock clock_;
  sim::SimOutputVolume volume_;
  // Declared last because it holds references to the two above and restores the volume when
  // destroyed, so they must outlive it.
  OutputDucking ducking_{volume_, clock_};
};

TEST_F(DuckingTest, LowersHalfASecondInAndRestoresAtTheStop) {
  ducking_.start_ducking_later(15);
  advance(499);
  EXPECT_FLOAT_EQ(volume_.level(), 0.6f);
  advance(1);
  // The percentage is a level of its own, not a share of the current one: 15 gives 0.15, not 0.6 *
  // 0.15 = 0.09.
  EXPECT_FLOAT_EQ(volume_.level(), 0.15f);
  stop();
  EXPECT_FLOAT_EQ(volume_.level(), 0.6f);
}

TEST_F(DuckingTest, LeavesTheVolumeAloneWhenItIsNotLowered) {
  struct Case {
    const char* what;
    float level;
    int32_t percent;
    int stop_after_ms;
  };
  for (const Case& c :
       {Case{"stopped before 500 ms", 0.6f, 15, 499}, Case{"already quieter", 0.1f, 15, 600},
        Case{"ducking off", 0.6f, -1, 600}, Case{"target above 100 %", 0.6f, 150, 600}}) {
    SCOPED_TRACE(c.what);
    sim::SimOutputVolume volume;
    volume.set_level(c.level);
    OutputDucking ducking(volume, clock_);
    ducking.start_ducking_later(c.percent);
    clock_.advance(milliseconds(c.stop_after_ms));
    ducking.restore_later();
    // Goes well past the 500 ms mark, so a lowering that the stop failed to cancel would show up
    // in changes().
    clock_.advance(milliseconds(1000));
    ducking.settle();
    EXPECT_TRUE(volume.changes().empty());
    EXPECT_FLOAT_EQ(volume.level(), c.level);
  }
}

TEST_F(DuckingTest, TheFirstSavedLevelIsGivenBack) {
  ducking_.start_ducking_later(15);
  advance(500);
  volume_.set_level(0.3f);  // the user turns it up while ducked
  ducking_.start_ducking_later(20);
  advance(500);
  // The second start leaves the user's 0.3 alone, although it is above the 0.2 asked for, because
  // the sound is already ducked.
  EXPECT_FLOAT_EQ(volume_.level(), 0.3f);
  stop();
  // Back to 0.6, the level before the first start, not the 0.3 found at the second.
  EXPECT_FLOAT_EQ(volume_.level(), 0.6f);
}

TEST_F(DuckingTest, NoOutputDeviceChangesNothing) {
  volume_.set_unavailable(true);
  ducking_.start_ducking_later(15);
  advance(500);
  // The device returns before the stop, yet nothing was lowered or saved, so there is nothing to
  // give back.
  volume_.set_unavailable(false);
  stop();
  EXPECT_TRUE(volume_.changes().empty());
}

TEST_F(DuckingTest, QuitRestoresOnTheCallersThread) {
  ducking_.start_ducking_later(15);
  advance(500);
  // No settle() follows: the level must be back by the time restore_now() returns.
  ducking_.restore_now();
  EXPECT_FLOAT_EQ(volume_.level(), 0.6f);
  sim::SimOutputVolume volume;
  volume.set_level(0.8f);
  {
    OutputDucking ducking(volume, clock_);
    ducking.start_ducking_later(15);
    clock_.advance(milliseconds(500));
    ducking.settle();
    EXPECT_FLOAT_EQ(volume.level(), 0.15f);
  }  // going away restores as well
  EXPECT_FLOAT_EQ(volume.level(), 0.8f);
}

TEST_F(DuckingTest, AStopRacingTheDelayedDuckNeverLeavesTheVolumeLow) {
  // The last millisecond passes on another thread while the stop runs, so either may win. Many
  // rounds give both orders a chance, and each must end at 0.6.
  for (int i = 0; i < 300; ++i) {
    ducking_.start_ducking_later(15);
    clock_.advance(milliseconds(499));
    std::thread tick([&] { clock_.advance(milliseconds(1)); });
    ducking_.restore_later();
    tick.join();
    ducking_.settle();
    ASSERT_FLOAT_EQ(volume_.level(), 0.6f) << "round " << i;
  }
}

// While the sound is lowered the level to give back is in the data folder; a run that ended
// without giving it back (killed, crashed) leaves the file, and the next start gives it back.
TEST_F(DuckingTest, ALevelLeftByAKilledRunIsGivenBackAtTheNextStart) {
  TempDir dir;
  const std::filesystem::path file = dir / std::string(kDuckedVolumeFile);
  sim::SimOutputVolume volume;
  volume.set_level(0.7f);
  std::string kept;
  {
    OutputDucking ducking(volume, clock_, file);
    ducking.start_ducking_later(15);
    clock_.advance(milliseconds(500));
    ducking.settle();
    ASSERT_FLOAT_EQ(volume.level(), 0.15f);
    // Read while the sound is low, since giving the level back deletes the file.
    kept = read_file(file);
    EXPECT_FLOAT_EQ(std::stof(kept), 0.7f);
    // An explicit restore inside the block lets the file's removal be checked before the
    // destructor can do it.
    ducking.restore_later();
    ducking.settle();
    EXPECT_FLOAT_EQ(volume.level(), 0.7f);
    EXPECT_FALSE(std::filesystem::exists(file)) << "given back: nothing left to do";
  }
  // The state a kill during a recording leaves: the sound low and the level on disk.
  volume.set_level(0.15f);
  write_file(file, kept);
  { OutputDucking next_start(volume, clock_, file); }
  // No ducking was started and the clock did not move: the 0.7 comes from the file alone.
  EXPECT_FLOAT_EQ(volume.level(), 0.7f);
  EXPECT_FALSE(std::filesystem::exists(file));

  // A damaged file is dropped and the volume left alone.
  write_file(file, "loud");
  { OutputDucking next_start(volume, clock_, file); }
  EXPECT_FLOAT_EQ(volume.level(), 0.7f);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace morvane::test
