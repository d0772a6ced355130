// Meeting recording and call detection against a private sound server: both tracks of a real
// recording while sound is played into the null sink and fed into the virtual microphone, and a
// real recording client seen as a microphone user while one recording a monitor is not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/pulse_rig.h"
#include "meetings/fake_host.h"
#include "meetings/meeting_recorder.h"
#include "meetings/wav_track.h"
#include "platform/linux/audio_capture.h"
#include "platform/linux/microphone_users.h"

namespace morvane::test {
namespace {

using namespace linux_os;

// A tone at half scale as 16-bit samples.
std::vector<float> tone(uint32_t rate, double seconds, double hz) {
  std::vector<float> samples(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
  }
  return samples;
}

// The largest sample of a track file and whether its header counts every sample in it.
struct TrackFacts {
  int peak = 0;
  bool header_exact = false;
  uint32_t rate = 0;
};

TrackFacts facts(const std::string& wav) {
  TrackFacts f;
  if (wav.size() < kWavHeaderBytes) return f;
  uint32_t data = 0;
  std::memcpy(&data, wav.data() + 40, 4);
  std::memcpy(&f.rate, wav.data() + 24, 4);
  f.header_exact = data == wav.size() - kWavHeaderBytes;
  for (size_t i = kWavHeaderBytes; i + 1 < wav.size(); i += 2) {
    int16_t s = 0;
    std::memcpy(&s, wav.data() + i, 2);
    f.peak = std::max(f.peak, std::abs(static_cast<int>(s)));
  }
  return f;
}

class PulseMeeting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ready()) << "pulseaudio did not start:\n" << rig_.log();
  }

  PulseRig rig_;
  std::shared_ptr<PulseConnection> pulse_ =
      std::make_shared<PulseConnection>("morvane-test", rig_.server());
  PulseAudioCapture capture_{pulse_};
  PulseMicrophoneUsers users_{pulse_};
};

TEST_F(PulseMeeting, RecordsTheMicrophoneAndWhatTheComputerPlaysIntoTwoTracks) {
  auto host = std::make_shared<FakeRecorderHost>(&system_clock_instance());
  host->audio = &capture_;
  host->users = &users_;
  ASSERT_TRUE(start_meeting(*host, "Test").ok());
  const std::string id = host->meetings().at(0).id;

  const std::vector<float> voice = tone(16000, 1.0, 300);
  ASSERT_TRUE(rig_.feed_microphone(samples_to_pcm16(voice)));
  const std::vector<float> music = tone(48000, 1.0, 880);
  const auto wav = rig_.dir() / "music.wav";
  write_file(wav, wav_track_header(music.size(), 48000) + samples_to_pcm16(music));
  ASSERT_TRUE(rig_.run({"paplay", "--device=testsink", wav.string()}));

  const auto folder = host->folder_of(id);
  EXPECT_TRUE(eventually([&] { return facts(read_file(folder / "mic.wav")).peak > 8000; }));
  EXPECT_TRUE(eventually([&] { return facts(read_file(folder / "system.wav")).peak > 8000; }));
  stop_meeting(*host);

  const TrackFacts mic = facts(read_file(folder / "mic.wav"));
  const TrackFacts system = facts(read_file(folder / "system.wav"));
  EXPECT_TRUE(mic.header_exact);
  EXPECT_TRUE(system.header_exact);
  EXPECT_EQ(mic.rate, 16000u);  // the source's own rate, never resampled
  EXPECT_GT(system.rate, 0u);
  EXPECT_EQ(host->meetings().at(0).status, "transcribing");
  host->shut_down();
}

TEST_F(PulseMeeting, ARecordingClientIsAMicrophoneUserAndAMonitorRecorderIsNot) {
  Result<std::vector<MicrophoneUser>> none = users_.list();
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->empty());

  ASSERT_TRUE(rig_.start({"pacat", "--record", "--device=testsink.monitor", "/dev/null"}));
  ASSERT_TRUE(rig_.start({"pacat", "--record", "--device=testmic", "/dev/null"}));
  ASSERT_TRUE(eventually([&] {
    return rig_.run({"sh", "-c", "[ $(pactl list short source-outputs | wc -l) -eq 2 ]"});
  }));
  Result<std::vector<MicrophoneUser>> users = users_.list();
  ASSERT_TRUE(users.ok()) << users.error();
  ASSERT_EQ(users->size(), 1u);
  EXPECT_EQ(users->at(0).binary, "pacat");
}

}  // namespace
}  // namespace morvane::test
