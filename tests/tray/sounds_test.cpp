/*
 * Checks how WAV sounds are made quieter and played. Small builders assemble RIFF files byte by
 * byte, and the tests pass them through scale_pcm16, find_wav_samples and apply_wav_volume, down
 * to play_sound with a simulated player. Samples of 16 bits are scaled, other depths pass
 * unchanged, and a file whose samples can't be reached plays nothing. The last test examines the
 * sound files shipped with the program.
 */
#include "app/sounds.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "platform/sim/page_windows.h"
#include "platform/sim/sim_platform.h"
#include "support/temp_dir.h"
#include "util/executor.h"

namespace morvane::test {
namespace {

// Writes the low byte first, as WAV requires, whatever the byte order of the machine: 0x1234 gives
// 34 12. The braces build a string of exactly two characters, so zero bytes are kept.
std::string le16(uint16_t v) {
  return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}
std::string le32(uint32_t v) {
  return le16(static_cast<uint16_t>(v & 0xffff)) + le16(static_cast<uint16_t>(v >> 16));
}
// The cast keeps the two's complement bits: -3 becomes 0xFFFD and is written as FD FF.
std::string pcm16(const std::vector<int16_t>& samples) {
  std::string out;
  for (int16_t s : samples) out += le16(static_cast<uint16_t>(s));
  return out;
}

// One chunk: its id, its bytes and the size its header claims (the real size unless given).
std::string chunk(std::string id, const std::string& data, int64_t claimed = -1) {
  // The claimed size is 64 bits wide, so that -1 can mean "use the real size" while 0xffffffff
  // remains a size a test can claim.
  const auto size =
      static_cast<uint32_t>(claimed < 0 ? static_cast<int64_t>(data.size()) : claimed);
  std::string out = id + le32(size) + data;
  // The pad byte is not counted in the header: "abc" has size 3 but takes up 4 bytes. Chunks with
  // a claimed size get no padding, so their data ends exactly where the given bytes end.
  if (data.size() % 2 == 1 && claimed < 0) out += '\0';  // pad byte
  return out;
}
// Describes mono PCM at 16000 samples a second; only the bit depth changes between cases.
std::string fmt_chunk(uint16_t bits) {
  return chunk("fmt ", le16(1) + le16(1) + le32(16000) + le32(32000) + le16(2) + le16(bits));
}
// The RIFF size counts everything after its own field: 4 bytes for "WAVE" plus the chunks.
std::string riff(const std::string& chunks) {
  return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// Small odd values show the rounding, and the two extremes show that nothing overflows.
const std::vector<int16_t> kSamples = {3, -3, 32767, -32768, 100};

// Halving -3 gives -1.5 and must end as -1; an arithmetic shift would give -2. Volumes outside 0
// to 1 are clamped, and NaN counts as silence.
TEST(SoundVolume, ScalesSixteenBitSamplesTowardZero) {
  struct Case {
    float volume;
    std::vector<int16_t> expected;
  };
  const std::vector<Case> cases = {
      {0.5f, {1, -1, 16383, -16384, 50}},
      {1.0f, kSamples},
      {0.0f, {0, 0, 0, 0, 0}},
      {2.0f, kSamples},  // taken as 1
      {-1.0f, {0, 0, 0, 0, 0}},
      {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::string bytes = "xx" + pcm16(kSamples) + "\x7f";  // a header byte pair, an odd last byte
    // Starts after the two header bytes and covers 11 bytes: five whole samples and one byte left
    // over, which must not change.
    scale_pcm16(bytes, 2, bytes.size() - 2, c.volume);
    EXPECT_EQ(bytes, "xx" + pcm16(c.expected) + "\x7f") << c.volume;
  }
}

TEST(SoundVolume, WalksTheChunksToTheSamples) {
  struct Case {
    const char* name;
    std::string file;
    std::string expected;  // "" = plays nothing
  };
  const std::string data = pcm16(kSamples);
  const std::string half = pcm16({1, -1, 16383, -16384, 50});
  const std::string odd_list = chunk("LIST", "abc");  // three bytes and a pad byte
  // The odd chunk is passed only if its pad byte is skipped as well. In the last case a size of 17
  // plus its pad byte skips 18 bytes where 16 exist, so the next header is read two bytes too late
  // and "data" is missed.
  const std::vector<Case> cases = {
      {"16-bit", riff(fmt_chunk(16) + chunk("data", data)),
       riff(fmt_chunk(16) + chunk("data", half))},
      {"odd chunk before data", riff(fmt_chunk(16) + odd_list + chunk("data", data)),
       riff(fmt_chunk(16) + odd_list + chunk("data", half))},
      {"8-bit as it is", riff(fmt_chunk(8) + chunk("data", data)),
       riff(fmt_chunk(8) + chunk("data", data))},
      {"24-bit as it is", riff(fmt_chunk(24) + chunk("data", data)),
       riff(fmt_chunk(24) + chunk("data", data))},
      {"data before fmt as it is", riff(chunk("data", data) + fmt_chunk(16)),
       riff(chunk("data", data) + fmt_chunk(16))},
      // The data chunk claims more than the file holds: the bytes present are scaled.
      {"short data", riff(fmt_chunk(16) + chunk("data", data, 1000)),
       riff(fmt_chunk(16) + chunk("data", half, 1000))},
      {"not RIFF", "RIFX" + riff(fmt_chunk(16) + chunk("data", data)).substr(4), ""},
      {"not WAVE", "RIFF" + le32(4) + "AVI " + fmt_chunk(16) + chunk("data", data), ""},
      {"too short", "RIFF" + le32(4) + "WAV", ""},
      {"no data chunk", riff(fmt_chunk(16) + chunk("LIST", "info")), ""},
      {"header cut short", riff(fmt_chunk(16)) + "dat", ""},
      {"size runs past the end",
       riff(fmt_chunk(16) + chunk("LIST", "ab", 0xffffffff) + chunk("data", data)), ""},
      {"fmt size off by one", riff(chunk("fmt ", std::string(16, '\0'), 17) + chunk("data", data)),
       ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> out = apply_wav_volume(c.file, 0.5f);
    if (c.expected.empty()) {
      EXPECT_FALSE(out) << c.name;
    } else {
      // A missing result compares as "none" and fails with the case's name, instead of throwing.
      EXPECT_EQ(out.value_or("none"), c.expected) << c.name;
    }
  }
}

TEST(SoundVolume, FindsTheSamplesOfAnOverlongDataChunkWithinTheBuffer) {
  // The header claims 0xfffffffe bytes but three follow, so the returned size must be cut to 3 to
  // keep a reader inside the buffer.
  const std::string file = riff(fmt_chunk(16) + chunk("data", "abc", 0xfffffffe));
  std::optional<WavSamples> samples = find_wav_samples(file);
  ASSERT_TRUE(samples);
  EXPECT_EQ(samples->offset, file.size() - 3);
  EXPECT_EQ(samples->size, 3u);
  EXPECT_EQ(samples->bits_per_sample, 16);
}

class PlaySound : public ::testing::Test {
 protected:
  PlaySound() : app_(AppServices{sim_.platform(), &executor_}) {
    set_sounds_dir(app_, dir_.path());
  }
  // Runs before the members are destroyed, so app_ still exists and the temporary directory has
  // not yet been removed.
  ~PlaySound() override { set_sounds_dir(app_, {}); }

  TempDir dir_;
  sim::SimPlatform sim_;
  sim::SimPageWindows& windows_ = sim_.windows;
  Executor executor_{1};
  // Declared last because it is built from sim_ and executor_; it is also destroyed first, while
  // both are still there.
  App app_;
};

TEST_F(PlaySound, HandsTheScaledCopyToThePlayer) {
  write_file(dir_ / "Speech On.wav", riff(fmt_chunk(16) + chunk("data", pcm16(kSamples))));
  write_file(dir_ / "Speech Off.wav", "not a sound at all");
  play_sound(app_, kSpeechOnSound, 0.5f);
  play_sound(app_, kSpeechOffSound, 0.5f);  // not RIFF: nothing
  play_sound(app_, kNotifySound, 0.5f);     // missing: nothing
  // One entry after three calls shows that the unreadable and the missing file never reached the
  // player.
  ASSERT_EQ(sim_.sound.played().size(), 1u);
  EXPECT_EQ(sim_.sound.played()[0],
            riff(fmt_chunk(16) + chunk("data", pcm16({1, -1, 16383, -16384, 50}))));
}

TEST(ShippedSounds, AreSixteenBitWavFilesBesideTheProgram) {
  const auto dir = std::filesystem::path(MORVANE_BINARY_DIR) / "resources" / "sounds";
  for (std::string_view name :
       {kSpeechOnSound, kSpeechOffSound, kSpeechMisrecognitionSound, kNotifySound}) {
    const std::string bytes = read_file(dir / std::string(name));
    std::optional<WavSamples> samples = find_wav_samples(bytes);
    ASSERT_TRUE(samples) << name;
    EXPECT_EQ(samples->bits_per_sample, 16) << name;
    EXPECT_GT(samples->size, 2000u) << name;
    // The samples must run to the very last byte, so a shipped file may carry no further chunk
    // after its data.
    EXPECT_EQ(samples->offset + samples->size, bytes.size()) << name;
  }
}

}  // namespace
}  // namespace morvane::test
