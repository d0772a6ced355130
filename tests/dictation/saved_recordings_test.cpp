/*
 * Checks that a saved clip becomes a WAV file named after local time, lands in the "Audio" folder
 * under the store's data folder, and leaves earlier recordings intact. Saves go through the
 * fixture's helper, which takes both the folder and the time from one store whose clock is a fake,
 * so the expected names are fixed strings. Local time depends on TZ, which belongs to the whole
 * process, so the fixture pins it to UTC for each test and puts the earlier state back afterwards.
 */
#include "dictation/saved_recordings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "dictation/audio_dir.h"
#include "dictation/wav.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// 2025-03-07 14:05:09 UTC.
const WallTime kSaveTime = WallTime{} + std::chrono::seconds(1741356309);

class SavedRecordings : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied before set_tz runs, because setenv may invalidate the pointer that getenv returned.
    if (tz) old_tz_ = tz;
    // An unset TZ and an empty one are different states; the flag lets TearDown restore the right
    // one.
    had_tz_ = tz != nullptr;
    set_tz("UTC");
    clock_.set_wall(kSaveTime);
    store_.data_dir = tmp_.path() / "data";
    store_.clock = &clock_;
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", old_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void set_tz(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

  // Saves as a dictation does: into the store's "Audio", at the store's time.
  std::optional<fs::path> save(const std::vector<float>& clip) {
    return save_recording(audio_dir(store_), store_.clock->wall_now(), clip);
  }

  TempDir tmp_;
  FakeClock clock_;
  DataStore store_;
  std::string old_tz_;
  bool had_tz_ = false;
};

TEST_F(SavedRecordings, FileNameIsLocalTime) {
  EXPECT_EQ(recording_file_name(kSaveTime), "2025-03-07_14-05-09.wav");
  // POSIX offsets count westward, so -3 lies ahead of UTC and 14:05:09 becomes 17:05:09.
  set_tz("XYZ-3");  // three hours east of UTC
  EXPECT_EQ(recording_file_name(kSaveTime), "2025-03-07_17-05-09.wav");
}

TEST_F(SavedRecordings, FirstSaveCreatesTheFolder) {
  std::vector<float> clip = {0.5f, -0.25f, 0.0f};
  save(clip);
  EXPECT_EQ(audio_dir(store_), store_.data_dir / "Audio");
  EXPECT_EQ(read_file(audio_dir(store_) / "2025-03-07_14-05-09.wav"), encode_wav(clip));
}

TEST_F(SavedRecordings, SameSecondKeepsEveryRecording) {
  save({0.1f});
  save({0.2f});
  save({0.3f});
  fs::path dir = audio_dir(store_);
  EXPECT_EQ(read_file(dir / "2025-03-07_14-05-09.wav"), encode_wav({0.1f}));
  // The first file keeps the plain name, so numbering starts at -2.
  EXPECT_EQ(read_file(dir / "2025-03-07_14-05-09-2.wav"), encode_wav({0.2f}));
  EXPECT_EQ(read_file(dir / "2025-03-07_14-05-09-3.wav"), encode_wav({0.3f}));
  clock_.set_wall(kSaveTime + std::chrono::seconds(1));
  save({0.4f});
  EXPECT_EQ(read_file(dir / "2025-03-07_14-05-10.wav"), encode_wav({0.4f}));
}

TEST_F(SavedRecordings, AFileNamedAudioMakesTheSaveDoNothing) {
  write_file(store_.data_dir / "Audio", "not a folder");
  EXPECT_EQ(save({0.5f}), std::nullopt);
  EXPECT_EQ(read_file(store_.data_dir / "Audio"), "not a folder");
  // The single entry is the blocking file itself: the failed save left nothing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(store_.data_dir), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace morvane
