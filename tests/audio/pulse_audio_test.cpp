// The real audio layer against a private sound server: microphone capture through the
// recorder, the output's loopback, the sound player, ducking of the default output, and what
// happens when a source vanishes or no server runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/pulse_rig.h"
#include "dictation/clip.h"
#include "dictation/ducking.h"
#include "dictation/recorder.h"
#include "dictation/saved_recordings.h"
#include "dictation/wav.h"
#include "platform/linux/audio_capture.h"
#include "platform/linux/output_volume.h"
#include "platform/linux/sound_player.h"

namespace morvane::test {
namespace {

using namespace linux_os;
using std::chrono::milliseconds;

// Polls a condition of the real layer for up to five seconds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 250; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return done();
}

size_t buffered(const Recorder& rec) {
  std::lock_guard lock(rec.buffer->mu);
  return rec.buffer->samples.size();
}

std::string silence_pcm(double seconds) {
  return std::string(static_cast<size_t>(seconds * 16000) * 2, '\0');
}

// Half a second of a 440 Hz tone at half scale, as a 16 kHz WAV image.
std::string tone_wav() {
  std::vector<float> tone(8000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(i * 2 * M_PI * 440 / 16000);
  return encode_wav(tone);
}

class PulseAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ready()) << "pulseaudio did not start:\n" << rig_.log();
  }

  // Records what the microphone gets while `pcm` is written into it.
  std::vector<float> record(const std::string& pcm) {
    Recorder rec = new_recorder();
    EXPECT_TRUE(open_microphone(rec, capture_, "TestMic", 1.0f).ok());
    EXPECT_EQ(rec.sample_rate, 16000u);
    EXPECT_TRUE(rig_.feed_microphone(pcm));
    EXPECT_TRUE(eventually([&] { return buffered(rec) >= pcm.size() / 2 * 9 / 10; }));
    return stop_recorder(rec);
  }

  PulseRig rig_;
  std::shared_ptr<PulseConnection> pulse_ =
      std::make_shared<PulseConnection>("morvane-test", rig_.server());
  PulseAudioCapture capture_{pulse_};
};

TEST_F(PulseAudioTest, SpokenPhraseIsCapturedConditionedAndSaved) {
  Result<std::vector<std::string>> names = list_input_devices(capture_);
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(*names, std::vector<std::string>{"TestMic"});  // monitors are not microphones

  const auto wav = rig_.dir() / "phrase.wav", raw = rig_.dir() / "phrase.raw";
  ASSERT_TRUE(run_program({"espeak-ng", "-w", wav.string(), "hello from the microphone test"}));
  ASSERT_TRUE(run_program({"sox", wav.string(), "-r", "16000", "-c", "1", "-b", "16", "-e",
                           "signed", "-t", "raw", raw.string()}));
  std::vector<float> clip = record(read_file(raw));
  EXPECT_TRUE(has_speech(clip));
  normalize_quiet_audio(clip);
  save_recording(rig_.dir() / "Audio", WallTime{}, clip);
  const std::string saved = read_file(rig_.dir() / "Audio" / recording_file_name(WallTime{}));
  EXPECT_EQ(saved, encode_wav(clip));  // a 16 kHz mono 16-bit image of the clip

  EXPECT_FALSE(has_speech(record(silence_pcm(2))));
}

TEST_F(PulseAudioTest, LoopbackCapturesWhatThePlayerPlays) {
  std::optional<CaptureDevice> loopback = capture_.default_output_loopback();
  ASSERT_TRUE(loopback);
  EXPECT_EQ(loopback->id, "testsink.monitor");
  Result<CaptureConfig> config = capture_.default_config(*loopback);
  ASSERT_TRUE(config.ok()) << config.error();
  std::atomic<float> peak{0};
  auto on_block = [&](const SampleBlock& block) {
    std::visit(
        [&](auto span) {
          for (auto x : span) {
            const float v = std::fabs(static_cast<float>(x) /
                                      (std::is_floating_point_v<decltype(x)> ? 1.0f : 32768.0f));
            if (v > peak) peak = v;
          }
        },
        block);
  };
  Result<std::unique_ptr<CaptureStream>> stream =
      capture_.build_stream(*loopback, *config, {on_block, nullptr});
  ASSERT_TRUE(stream.ok()) << stream.error();
  ASSERT_TRUE((*stream)->start().ok());
  PulseSoundPlayer player(pulse_);
  player.play_wav(tone_wav());
  EXPECT_TRUE(eventually([&] { return peak > 0.2f; })) << "peak " << peak;
}

// A virtual microphone as noise-suppression programs make one: a remap of a sink's monitor. It
// is a microphone like any other, records what is played into that sink in full, and counts as
// hearing the default output when that sink is it.
TEST_F(PulseAudioTest, AVirtualMicrophoneOnTheOutputRecordsWhatItDelivers) {
  ASSERT_TRUE(rig_.run({"pactl", "load-module", "module-remap-source", "master=testsink.monitor",
                        "source_name=vmic", "source_properties=device.description=VirtualMic"}));
  ASSERT_TRUE(rig_.run({"pactl", "load-module", "module-remap-source", "master=testmic",
                        "source_name=mono", "source_properties=device.description=Filtered"}));
  ASSERT_TRUE(rig_.run({"pactl", "set-default-source", "vmic"}));
  struct Case {
    std::string id;
    bool hears_output;
  };
  for (const Case& c : {Case{"vmic", true}, Case{"testsink.monitor", true}, Case{"testmic", false},
                        Case{"mono", false}, Case{"gone", false}}) {
    EXPECT_EQ(capture_.hears_default_output({c.id, c.id}), c.hears_output) << c.id;
  }

  Recorder rec = new_recorder();
  ASSERT_TRUE(open_microphone(rec, capture_, "", 1.0f).ok());  // the default: the virtual one
  EXPECT_TRUE(rec.hears_output);
  ASSERT_TRUE(eventually([&] { return buffered(rec) > 0; }));  // the server delivers
  // Two seconds of a 1 kHz tone at half scale, played as a program would, in real time.
  std::vector<float> tone(32000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(i * 2 * M_PI * 1000 / 16000);
  const auto wav = rig_.dir() / "tone.wav";
  write_file(wav, encode_wav(tone));
  ASSERT_TRUE(rig_.run({"paplay", "--latency-msec=20", "-d", "testsink", wav.string()}));
  const size_t after = buffered(rec) + size_t(rec.sample_rate) / 2;
  ASSERT_TRUE(eventually([&] { return buffered(rec) >= after; }));
  const std::vector<float> clip = stop_recorder(rec);

  // The tone's stretch: every 10 ms block whose level is near the tone's (0.35).
  size_t loud = 0;
  double sum = 0;
  for (size_t b = 0; b + 160 <= clip.size(); b += 160) {
    double energy = 0;
    for (size_t i = b; i < b + 160; ++i) energy += double(clip[i]) * clip[i];
    const double level = std::sqrt(energy / 160);
    if (level > 0.1) {
      ++loud;
      sum += level;
    }
  }
  EXPECT_NEAR(double(loud) / 100, 2.0, 0.05) << "seconds of tone";
  EXPECT_NEAR(sum / double(std::max<size_t>(loud, 1)), 0.5 / std::sqrt(2.0), 0.02) << "level";
}

TEST_F(PulseAudioTest, DuckingLowersAndRestoresTheDefaultOutput) {
  PulseOutputVolume volume(pulse_);
  ASSERT_TRUE(volume.set_volume(0.6f).ok());
  FakeClock clock;
  OutputDucking ducking(volume, clock);
  ducking.start_ducking_later(15);
  clock.advance(milliseconds(500));
  ducking.settle();
  EXPECT_NEAR(volume.volume().value_or(-1), 0.15f, 0.001f);
  ducking.restore_later();
  ducking.settle();
  EXPECT_NEAR(volume.volume().value_or(-1), 0.6f, 0.001f);
}

TEST_F(PulseAudioTest, AVanishingSourceFailsTheStreamAndKeepsTheAudio) {
  Recorder rec = new_recorder();
  ASSERT_TRUE(open_microphone(rec, capture_, "\xff\xfe\x01Mic\n", 1.0f).ok());  // the default
  ASSERT_TRUE(rig_.feed_microphone(std::string(16000, '\x10')));
  ASSERT_TRUE(eventually([&] { return buffered(rec) >= 8000; }));
  ASSERT_TRUE(rig_.run({"pactl", "unload-module", "module-pipe-source"}));
  EXPECT_TRUE(eventually([&] { return rec.stream_failed->load(); }));
  EXPECT_EQ(stop_recorder(rec).size(), 8000u);
  EXPECT_EQ(open_microphone(rec, capture_, "", 1.0f).error(), kNoMicrophoneText);
}

TEST(PulseAudioWithoutServer, EveryCallFailsQuietlyAndQuickly) {
  TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  auto pulse = std::make_shared<PulseConnection>("morvane-test", "unix:" + (dir / "none").string());
  PulseAudioCapture capture(pulse);
  EXPECT_FALSE(list_input_devices(capture).ok());
  EXPECT_FALSE(capture.default_output_loopback());
  Recorder rec = new_recorder();
  EXPECT_EQ(open_microphone(rec, capture, "", 1.0f).error(), kNoMicrophoneText);
  EXPECT_NE(open_microphone(rec, capture, "TestMic", 1.0f).error().find("PulseAudio"),
            std::string::npos);
  PulseOutputVolume volume(pulse);
  EXPECT_FALSE(volume.volume().ok());
  EXPECT_FALSE(volume.set_volume(0.5f).ok());
  PulseSoundPlayer(pulse).play_wav(tone_wav());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace morvane::test
