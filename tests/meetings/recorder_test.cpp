// Meeting recording on the simulated audio layer under the fake clock: the track files and their
// headers, the silence fill of the system track, the fallbacks when a device fails, and what a
// start and a stop do to the meeting, the badge and the sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "meetings/fake_host.h"
#include "meetings/meeting_export.h"
#include "meetings/meeting_recorder.h"
#include "meetings/meetings.h"
#include "meetings/wav_track.h"
#include "support/small_disk.h"
#include "util/i18n.h"
#include "util/log.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// memcpy allows any offset, aligned or not. WAV numbers are little-endian, so this reads them
// correctly on a little-endian machine; the caller must make sure that four bytes are there.
uint32_t u32_at(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// The index counts samples, not bytes: sample 100 lies 200 bytes past the header. There is no
// bounds check, so tests first wait for, or check, the track's length.
int16_t sample_at(const std::string& wav, size_t index) {
  int16_t v = 0;
  std::memcpy(&v, wav.data() + kWavHeaderBytes + index * 2, 2);
  return v;
}

// The header's sample count (its data size over two).
uint32_t header_samples(const std::string& wav) {
  return wav.size() < kWavHeaderBytes ? 0 : u32_at(wav, 40) / 2;
}

// Counts from the file's size, whatever its header claims. While a recording runs this can be
// ahead of header_samples, and the tests use the difference to see when the header was rewritten.
// A file shorter than a header counts as empty.
size_t file_samples(const std::string& wav) {
  return wav.size() < kWavHeaderBytes ? 0 : (wav.size() - kWavHeaderBytes) / 2;
}

TEST(WavTrack, HeaderBytesSampleConversionAndDownMix) {
  // 32,000 samples are 64,000 bytes, 0xFA00, and the RIFF size adds 36 for 0xFA24. The expected
  // pieces with zero bytes are given explicit lengths, because a string built from a plain literal
  // would stop at the first zero.
  const std::string h = wav_track_header(32000, 16000);
  const std::string expected = std::string("RIFF") + std::string("\x24\xFA\x00\x00", 4) +
                               "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0", 8) +
                               std::string("\x80\x3E\0\0\0\x7D\0\0\x02\0\x10\0", 12) + "data" +
                               std::string("\0\xFA\0\0", 4);
  EXPECT_EQ(h, expected);
  EXPECT_EQ(u32_at(wav_track_header(0, 48000), 4), 36u);
  EXPECT_EQ(u32_at(wav_track_header(0, 48000), 28), 96000u);
  // Past 4 GiB of data the sizes stay at their largest instead of wrapping round.
  EXPECT_EQ(u32_at(wav_track_header(uint64_t{3} << 31, 48000), 4), 0xFFFFFFFEu);

  // Input is clamped to the range -1 to 1, scaled by 32767 and cut toward zero: 0.5 gives 16383.5
  // and so 16383. Full negative scale is therefore -32767, not -32768, and NaN becomes silence.
  const struct {
    float in;
    int16_t out;
  } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {0.5f, 16383}, {-0.5f, -16383},
               {2.0f, 32767}, {-3.0f, -32767}, {NAN, 0},      {-32768.0f / 32768.0f, -32767},
               {0.00002f, 0}};
  for (const auto& c : cases) {
    const float in[] = {c.in};
    const std::string pcm = samples_to_pcm16(in);
    int16_t got = 0;
    std::memcpy(&got, pcm.data(), 2);
    EXPECT_EQ(got, c.out) << c.in;
  }

  const float stereo[] = {0.2f, 0.4f, -1.0f, 1.0f, 0.6f};  // the last frame is short
  // A short last frame is still divided by the full channel count: 0.6 / 2 = 0.3, as if the
  // missing channel were silent.
  EXPECT_EQ(downmix_frames(stereo, 2), (std::vector<float>{0.3f, 0.0f, 0.3f}));
  EXPECT_EQ(downmix_frames(stereo, 0).size(), 5u);  // no channel count counts as one
}

class Recording : public ::testing::Test {
 protected:
  // Declared before the host, so it is destroyed after it and can still take messages while the
  // host shuts down.
  LogRing log_;
  Recording() {
    // The badge is placed from the primary monitor's size; at scale 1.0 logical and physical
    // pixels agree, which keeps the expected position simple.
    host_->sim.windows.set_primary_monitor(MonitorInfo{{0, 0}, {1920, 1080}, {}, {}, 1.0});
  }
  // The host is shared, and its timers or recording may hold a reference to it. Shutting it down
  // here releases them, so the host can be destroyed with the fixture.
  ~Recording() override { host_->shut_down(); }

  void add_mic(uint32_t rate = 16000, uint16_t channels = 1,
               SampleFormat format = SampleFormat::I16) {
    host_->sim.audio_capture.add_microphone("Mic", {channels, rate, format, ""});
  }
  void add_loopback(uint32_t rate = 48000, uint16_t channels = 2) {
    host_->sim.audio_capture.set_output_loopback(
        CaptureConfig{channels, rate, SampleFormat::F32, ""});
  }
  void feed_mic(const std::vector<int16_t>& block) {
    host_->sim.audio_capture.feed("Mic", std::span<const int16_t>(block));
  }
  void feed_loopback(const std::vector<float>& block) {
    host_->sim.audio_capture.feed("loopback", std::span<const float>(block));
  }
  // New meetings are inserted at the front, so this is the latest one; at() throws when no meeting
  // has started.
  std::string id() const { return host_->meetings().at(0).id; }
  std::string track(const std::string& name) { return read_file(host_->folder_of(id()) / name); }
  // Waits until the track file holds `samples` samples.
  bool track_reaches(const std::string& name, size_t samples) {
    // Fed audio may reach the file a little later, on another thread, so the file is polled. The
    // test is "at least": where an exact length matters, a separate check follows.
    return eventually([&] { return file_samples(track(name)) >= samples; });
  }

  std::shared_ptr<FakeRecorderHost> host_ = std::make_shared<FakeRecorderHost>();
  // Has to stay below host_, since it refers to a clock inside that object.
  FakeClock& clock_ = host_->sim.clock;
};

TEST_F(Recording, BothTracksAreWrittenWithHeadersEveryTwoSecondsAndExactAtTheStop) {
  add_mic();
  add_loopback(48000, 2);
  ASSERT_TRUE(start_meeting(*host_, "Zoom").ok());

  const std::vector<Meeting> meetings = host_->meetings();
  ASSERT_EQ(meetings.size(), 1u);
  const Meeting& m = meetings[0];
  // The clock has not moved since the start, so computing the id again gives the same value.
  EXPECT_EQ(m.id, meeting_id_at(clock_.wall_now()));
  EXPECT_EQ(m.title, meeting_title("Zoom", clock_.wall_now()));
  EXPECT_EQ(m.app, "Zoom");
  EXPECT_EQ(m.status, "recording");
  EXPECT_EQ(m.me_name, "Вы");
  EXPECT_EQ(m.them_name, "Собеседник");
  EXPECT_EQ(m.date, clock_.unix_seconds());
  EXPECT_EQ(host_->sounds(), std::vector<std::string>{"Speech On.wav"});
  EXPECT_EQ(recording_status(host_->state, clock_)->meeting_id, m.id);

  // Two seconds of microphone audio in 0.1 s blocks: the header catches up at 32,000 samples.
  for (int i = 0; i < 19; ++i) feed_mic(std::vector<int16_t>(1600, 1000));
  // 19 blocks of 1,600 make 30,400 samples, still below the 32,000 that trigger a header update,
  // so the header goes on claiming zero although the data is in the file.
  ASSERT_TRUE(track_reaches("mic.wav", 30400));
  EXPECT_EQ(header_samples(track("mic.wav")), 0u);
  feed_mic(std::vector<int16_t>(1600, -32768));
  ASSERT_TRUE(eventually([&] { return header_samples(track("mic.wav")) == 32000; }));
  // 500 samples past the update: they are in the file while the header still says 32,000. After a
  // crash at this point a reader would find a valid track that lacks just this tail.
  feed_mic(std::vector<int16_t>(500, 0));
  ASSERT_TRUE(track_reaches("mic.wav", 32500));
  EXPECT_EQ(header_samples(track("mic.wav")), 32000u);  // the crash-safe state
  // Two stereo frames, fed before the clock moves, so no silence is due and the system track ends
  // up with exactly two samples.
  feed_loopback({0.2f, 0.4f, -0.5f, -0.5f});

  clock_.advance(3500ms);
  stop_meeting(*host_);
  const std::string mic = track("mic.wav"), system = track("system.wav");
  EXPECT_EQ(header_samples(mic), 32500u);
  EXPECT_EQ(u32_at(mic, 4), 36u + 65000u);
  EXPECT_EQ(u32_at(mic, 24), 16000u);
  EXPECT_EQ(sample_at(mic, 0), 999);  // 1000 / 32768 * 32767, truncated
  // The last sample of the twentieth block: -32768 reads as -1.0 and is written as -32767.
  EXPECT_EQ(sample_at(mic, 31999), -32767);
  EXPECT_EQ(u32_at(system, 24), 48000u);  // the device's own rate, mono
  EXPECT_EQ(header_samples(system), 2u);
  EXPECT_EQ(sample_at(system, 0), 9830);  // (0.2 + 0.4) / 2
  EXPECT_EQ(sample_at(system, 1), -16383);

  const Meeting stopped = host_->meetings().at(0);
  EXPECT_EQ(stopped.status, "transcribing");
  // A normal stop measures the clock, not the audio: the microphone track holds about two seconds,
  // but 3.5 passed.
  EXPECT_DOUBLE_EQ(stopped.duration, 3.5);
  EXPECT_EQ(host_->processed(), std::vector<std::string>{stopped.id});
  EXPECT_EQ(host_->sounds(), (std::vector<std::string>{"Speech On.wav", "Speech Off.wav"}));
  EXPECT_FALSE(recording_status(host_->state, clock_));
  EXPECT_FALSE(host_->sim.windows.exists("badge"));

  stop_meeting(*host_);  // a second stop does nothing
  EXPECT_EQ(host_->processed().size(), 1u);
}

// A disk that fills up mid-meeting: the track keeps what fitted, with a header that counts
// exactly that, the recording ends by itself, the meeting is as long as the audio it kept, and
// the user is told.
TEST_F(Recording, AFullDiskEndsTheRecordingWithAReadableTrackOfItsRealLength) {
  // Set up before the start, which creates the meeting's folder inside it. Of 65,536 bytes, 44 go
  // to the header, leaving room for at most 32,746 samples, or about 2.05 s.
  SmallDisk disk(host_->dir.path() / "Meetings", 64 * 1024);
  ASSERT_TRUE(disk.ok());
  add_mic();
  ASSERT_TRUE(start_meeting(*host_, "Zoom").ok());
  for (int i = 0; i < 80; ++i) {  // 8 s in blocks of 0.1 s; about 2 s fit
    feed_mic(std::vector<int16_t>(1600, 1000));
    clock_.advance(100ms);
  }
  // Nothing in the test has called stop_meeting yet, so the processing request can come just from
  // the recording ending itself.
  ASSERT_TRUE(eventually([&] { return host_->processed().size() == 1; }))
      << "the recording went on writing to a full disk";
  EXPECT_FALSE(recording_status(host_->state, clock_));

  const std::string mic = track("mic.wav");
  const size_t kept = file_samples(mic);
  EXPECT_GT(kept, 0u);
  // Looser than the real capacity, but far below the 128,000 samples fed, so it still proves that
  // writing stopped early.
  EXPECT_LT(kept, 40000u);
  // The header, the file size and the sample count must agree to the byte; half a sample left by
  // the failed write would break this.
  EXPECT_EQ(mic.size(), kWavHeaderBytes + kept * 2);
  EXPECT_EQ(header_samples(mic), kept);
  EXPECT_EQ(u32_at(mic, 4), 36u + kept * 2);
  EXPECT_EQ(sample_at(mic, kept - 1), 999);

  const Meeting stopped = host_->meetings().at(0);
  EXPECT_EQ(stopped.status, "transcribing");
  // The clock ran for longer than the audio that was kept, so the duration has to come from the
  // samples, unlike after a normal stop.
  EXPECT_DOUBLE_EQ(stopped.duration, static_cast<double>(kept) / 16000.0);
  EXPECT_EQ(host_->notices(), std::vector<std::string>{t_format(
                                  kTrackWriteFailedNotice, {duration_text(stopped.duration)})});
  stop_meeting(*host_);  // the user's stop afterwards finds nothing to stop
  EXPECT_EQ(host_->processed().size(), 1u);
}

TEST_F(Recording, TheSystemTrackFillsSilenceTheLoopbackSkippedButNotASmallLag) {
  add_loopback(48000, 1);
  ASSERT_TRUE(start_meeting(*host_, "Zoom").ok());
  feed_loopback(std::vector<float>(4800, 0.5f));
  ASSERT_TRUE(track_reaches("system.wav", 4800));

  clock_.advance(10s);  // the computer plays nothing for ten seconds
  feed_loopback(std::vector<float>(4800, 0.5f));
  // After 10 s the track is due 480,000 samples. It holds 4,800 and 4,800 more arrive, so 470,400
  // zeros go between them and the new block ends at the current time.
  ASSERT_TRUE(track_reaches("system.wav", 480000));
  EXPECT_EQ(file_samples(track("system.wav")), 480000u);
  const std::string wav = track("system.wav");
  // The borders of the gap: sound up to 4799, silence from 4800 to 475199, sound again from
  // 475200.
  EXPECT_EQ(sample_at(wav, 4799), 16383);
  EXPECT_EQ(sample_at(wav, 4800), 0);
  EXPECT_EQ(sample_at(wav, 475199), 0);
  EXPECT_EQ(sample_at(wav, 475200), 16383);

  clock_.advance(200ms);  // 9,600 samples behind: not filled
  feed_loopback(std::vector<float>(100, 0.5f));
  // Just the 100 new samples are added; the 0.2 s lag passes as ordinary delivery delay and gets
  // no silence.
  ASSERT_TRUE(track_reaches("system.wav", 480100));
  stop_meeting(*host_);
  EXPECT_EQ(header_samples(track("system.wav")), 480100u);
}

TEST_F(Recording, TheMicrophoneAloneRecordsWhenTheComputerSoundIsMissingAndTheOtherWayRound) {
  add_mic();
  ASSERT_TRUE(start_meeting(*host_, "Zoom").ok());
  EXPECT_TRUE(fs::exists(host_->folder_of(id()) / "mic.wav"));
  // No loopback was set up, so the system track is not even created and the meeting records with
  // the microphone alone.
  EXPECT_FALSE(fs::exists(host_->folder_of(id()) / "system.wav"));
  stop_meeting(*host_);

  // A microphone whose stream cannot be built leaves its empty track behind and is logged.
  host_->sim.audio_capture.fail_build("Mic", "device busy");
  // Ids come from the clock, so without this step the second meeting would get the first one's id
  // and folder, and its old mic.wav with it.
  clock_.advance(1s);
  add_loopback();
  ASSERT_TRUE(start_meeting(*host_, "Zoom").ok());
  EXPECT_EQ(track("mic.wav").size(), kWavHeaderBytes);
  EXPECT_EQ(header_samples(track("mic.wav")), 0u);
  EXPECT_TRUE(fs::exists(host_->folder_of(id()) / "system.wav"));
  // The first 15 characters are the log line's own prefix and are left out of the comparison.
  EXPECT_EQ(log_.snapshot().back().substr(15), "meeting mic: device busy");
  stop_meeting(*host_);
}

TEST_F(Recording, WithoutAnyTrackNoMeetingFolderOrSoundIsLeft) {
  // The microphone exists but its format is refused, and there is no loopback either, so both
  // tracks fail and the start has to undo what it created.
  add_mic(16000, 1, SampleFormat::U16);  // a format the tracks do not take
  Status started = start_meeting(*host_, "Zoom");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), kNoTracksError);
  EXPECT_EQ(log_.snapshot().back().substr(15), "meeting mic: Формат звука U16 не поддерживается");
  EXPECT_TRUE(host_->meetings().empty());
  EXPECT_TRUE(host_->sounds().empty());
  EXPECT_FALSE(fs::exists(host_->meeting_dir(meeting_id_at(clock_.wall_now()))));
  EXPECT_FALSE(recording_status(host_->state, clock_));

  // A folder of the same id that was there before (an import in the same millisecond) stays.
  const fs::path other = host_->meeting_dir(meeting_id_at(clock_.wall_now())) / "import.path";
  write_file(other, "/video/a.mp4");
  EXPECT_FALSE(start_meeting(*host_, "Zoom").ok());
  EXPECT_EQ(read_file(other), "/video/a.mp4");
}

TEST_F(Recording, TheNamedMicrophoneIsUsedAndAnUnknownNameFallsBackToTheDefault) {
  add_mic();
  host_->sim.audio_capture.add_microphone("Headset", {1, 16000, SampleFormat::I16, ""});
  // "Headset" exists and gets the stream; "Gone" does not, and the stream opens on "Mic", the
  // default. The comparisons give true or false, matched against one open stream or none.
  for (const char* wanted : {"Headset", "Gone"}) {
    host_->shared.live_settings.microphone = wanted;
    ASSERT_TRUE(start_meeting(*host_, "Zoom").ok());
    EXPECT_EQ(host_->sim.audio_capture.open_streams("Headset"), wanted == std::string("Headset"));
    EXPECT_EQ(host_->sim.audio_capture.open_streams("Mic"), wanted != std::string("Headset"));
    stop_meeting(*host_);
    clock_.advance(1s);
  }
}

TEST_F(Recording, ASecondStartWhileRecordingChangesNothing) {
  add_mic();
  ASSERT_TRUE(start_meeting(*host_, "Zoom").ok());
  clock_.advance(1s);
  // Returns success rather than an error, but there is no second meeting and no second start
  // sound.
  ASSERT_TRUE(start_meeting(*host_, "Teams").ok());
  EXPECT_EQ(host_->meetings().size(), 1u);
  EXPECT_EQ(host_->sounds().size(), 1u);
}

TEST_F(Recording, TheBadgeOpensInTheCornerAndGetsTheTimeAndLevelEveryQuarterSecond) {
  add_mic();
  ASSERT_TRUE(start_meeting(*host_, "Zoom").ok());
  // The fake host opens corner windows on the caller's thread, so the badge is there as soon as
  // the start returns.
  ASSERT_TRUE(host_->sim.windows.exists("badge"));
  const auto badge = host_->sim.windows.record("badge");
  EXPECT_EQ(badge->definition.url, "badge.html");
  EXPECT_EQ(badge->definition.width, 300);
  EXPECT_EQ(badge->definition.height, 52);
  // The badge is 300 wide with a margin of 20 to the right edge and to the top: x is 1920 - 320 =
  // 1600.
  EXPECT_EQ(badge->position, (PhysicalPosition{1920 - 320, 20}));

  auto events = [&] { return host_->sim.windows.sent_events("badge"); };
  ASSERT_TRUE(eventually([&] { return events().size() == 1; }));
  EXPECT_EQ(events()[0].label, "badge");
  EXPECT_EQ(events()[0].payload, nlohmann::ordered_json::array({0.0, 0.0f}));

  feed_mic(std::vector<int16_t>(160, 8192));  // peak 0.25: level min(0.75, 1)
  // The badge's thread has to be asleep on the clock before time moves. If the advance came first,
  // its wait would begin afterwards and the second event would never arrive.
  clock_.await_waiters(1);
  clock_.advance(250ms);
  ASSERT_TRUE(eventually([&] { return events().size() == 2; }));
  // The first number is the elapsed time in seconds, the second the level; both are exact in
  // binary, so they can be compared directly.
  EXPECT_EQ(events()[1].payload, nlohmann::ordered_json::array({0.25, 0.75f}));

  stop_meeting(*host_);
  // Once the threads have ended nothing is left to send an event, so the further second proves
  // that the badge stays quiet after the stop.
  host_->await_threads();
  clock_.advance(1s);
  EXPECT_EQ(events().size(), 2u);
}

}  // namespace
}  // namespace morvane::test
