/*
 * Checks the WAV encoder byte for byte: whole files with their headers, single samples turned into
 * 16-bit PCM, and length fields that grow with the clip.
 */
#include "dictation/wav.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvane {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(char(v));
  return out;
}

TEST(Wav, HeaderOfTwoSamples) {
  // Numbers are little-endian: 0x80, 0x3e is 16000 samples a second, and 0x00, 0x7d is 32000 bytes
  // a second. The first size is 36 + 4 = 40.
  std::string expected =
      "RIFF" + bytes({40, 0, 0, 0}) + "WAVE" + "fmt " +
      bytes({16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0x3e, 0, 0, 0x00, 0x7d, 0, 0, 2, 0, 16, 0}) + "data" +
      bytes({4, 0, 0, 0}) + bytes({0xff, 0x7f, 0x01, 0x80});
  EXPECT_EQ(encode_wav({1.0f, -1.0f}), expected);
}

TEST(Wav, EmptyClipIsTheBareHeader) {
  std::string wav = encode_wav({});
  ASSERT_EQ(wav.size(), kWavHeaderSize);
  EXPECT_EQ(wav.substr(4, 4), bytes({36, 0, 0, 0}));
  EXPECT_EQ(wav.substr(40, 4), bytes({0, 0, 0, 0}));
}

TEST(Wav, SampleConversion) {
  struct Case {
    float sample;
    int16_t value;
  };
  // Fractions are cut towards zero (0.5 * 32767 = 16383.5 gives 16383), values beyond ±1 are
  // clamped, and NaN becomes silence.
  for (const Case& c :
       {Case{1.0f, 32767}, Case{-1.0f, -32767}, Case{0.5f, 16383}, Case{-0.00001f, 0},
        Case{2.0f, 32767}, Case{-3.0f, -32767}, Case{-0.5f, -16383}, Case{NAN, 0},
        Case{INFINITY, 32767}, Case{-INFINITY, -32767}}) {
    std::string pcm = samples_to_pcm16({c.sample});
    ASSERT_EQ(pcm.size(), 2u);
    // Going through uint8_t keeps a negative char from spreading its sign into the other byte.
    auto value = int16_t(uint16_t(uint8_t(pcm[0])) | uint16_t(uint8_t(pcm[1])) << 8);
    EXPECT_EQ(value, c.value) << c.sample;
  }
}

TEST(Wav, LengthsFollowTheSampleCount) {
  std::string wav = encode_wav(std::vector<float>(1000, 0.1f));
  ASSERT_EQ(wav.size(), kWavHeaderSize + 2000);
  EXPECT_EQ(wav.substr(4, 4), bytes({0xf4, 0x07, 0, 0}));   // 36 + 2000
  EXPECT_EQ(wav.substr(40, 4), bytes({0xd0, 0x07, 0, 0}));  // 2000
}

}  // namespace
}  // namespace morvane
