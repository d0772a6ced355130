/*
 * Checks the functions that work on a clip of float samples: conversion to 16 kHz, the speech
 * check, the gain for quiet audio and the cutting of silence. Most clips are joined from
 * 320-sample frames of known level, so a case can sit just on either side of a threshold and a
 * trimmed result can be compared sample by sample. The resampler is mainly tested with sines,
 * whose level and timing can be calculated. normalize_quiet_audio changes its argument in place,
 * so those tests look at the clip itself; the other functions return their result.
 */
#include "dictation/clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace morvane {
namespace {

// `frames` frames of 320 samples alternating +level/-level, whose RMS level is `level`.
std::vector<float> tone(size_t frames, float level) {
  std::vector<float> out(frames * kLevelFrame);
  // Even samples are positive and odd ones negative; the gain tests rely on this when they check
  // clip[0] and clip[1].
  for (size_t i = 0; i < out.size(); ++i) out[i] = i % 2 ? -level : level;
  return out;
}

std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<float> silence(size_t frames) {
  return std::vector<float>(frames * kLevelFrame, 0.0f);
}

TEST(Resample, LengthsAndCopies) {
  struct Case {
    size_t in_len;
    uint32_t rate;
    size_t out_len;
  };
  // The length is in_len * 16000 / rate rounded down: 1000 samples at 44100 Hz give 362.8, so 362.
  // A rate of 0 gives an empty clip instead of a division by zero. The last case has a product of
  // 4000000000, which does not fit a signed 32-bit integer.
  for (const Case& c :
       {Case{48000, 48000, 16000}, Case{3, 48000, 1}, Case{2, 48000, 0}, Case{44100, 44100, 16000},
        Case{1000, 44100, 362}, Case{22050, 22050, 16000}, Case{7, 22050, 5},
        Case{48001, 48000, 16000}, Case{100, 8000, 200}, Case{5, 8000, 10}, Case{0, 48000, 0},
        Case{100, 0, 0}, Case{1000, 96000, 166}, Case{250000, 4000000000u, 1}}) {
    std::vector<float> in(c.in_len, 0.25f);
    EXPECT_EQ(resample_to_16k(in, c.rate).size(), c.out_len) << c.rate << " " << c.in_len;
  }
  std::vector<float> in = {0.1f, -0.2f, 0.3f};
  EXPECT_EQ(resample_to_16k(in, 16000), in);
}

TEST(Resample, UpsamplingRepeatsLastSample) {
  // The outputs lie at input positions 0, 0.5, 1 and 1.5. The last is past the final sample, with
  // nothing to interpolate towards, so it holds 1.0.
  EXPECT_EQ(resample_to_16k({0.0f, 1.0f}, 8000), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
}

// A sine of `hz` at `rate`, amplitude 0.5, sampled at the positions i / rate.
std::vector<float> sine(uint32_t rate, double hz, double seconds) {
  std::vector<float> out(size_t(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = 0.5f * float(std::sin(2 * std::numbers::pi * hz * i / rate));
  return out;
}

// The level of the output's middle (the ends, within 20 ms, left out) over the input's, in dB.
double gain_db(const std::vector<float>& out, const std::vector<float>& in) {
  auto rms = [](const std::vector<float>& x, size_t skip) {
    double sum = 0;
    // The condition i + skip < size leaves out `skip` samples at each end without an unsigned
    // subtraction that could wrap. The clip must be longer than 2 * skip, or the divisor below is
    // no count of samples.
    for (size_t i = skip; i + skip < x.size(); ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - 2 * skip));
  };
  return 20 * std::log10(rms(out, 320) / rms(in, 0));
}

TEST(Resample, DownsamplingStopsWhatWouldFoldIntoTheBand) {
  struct Case {
    uint32_t rate;
    double hz;
  };
  for (const Case& c : {Case{48000, 9000}, Case{48000, 12000}, Case{48000, 14000},
                        Case{48000, 20000}, Case{44100, 12000}, Case{44100, 8600},
                        Case{22050, 10000}, Case{32000, 9000}, Case{96000, 40000}}) {
    const std::vector<float> in = sine(c.rate, c.hz, 1);
    // A 16 kHz output holds nothing above 8 kHz: unfiltered, 9000 Hz would come back as an audible
    // 7000 Hz. Below -60 dB means less than a thousandth of the input's amplitude is left.
    EXPECT_LT(gain_db(resample_to_16k(in, c.rate), in), -60) << c.rate << " Hz, " << c.hz;
  }
}

TEST(Resample, DownsamplingKeepsTheBandInLevelAndTime) {
  struct Case {
    uint32_t rate;
    double hz;
  };
  for (const Case& c : {Case{48000, 1000}, Case{48000, 300}, Case{48000, 6500}, Case{44100, 1000},
                        Case{44100, 5000}, Case{22050, 1000}, Case{16001, 3000}}) {
    const std::vector<float> in = sine(c.rate, c.hz, 1);
    const std::vector<float> out = resample_to_16k(in, c.rate);
    EXPECT_NEAR(gain_db(out, in), 0, 0.05) << c.rate << " Hz, " << c.hz;
    // Output i is the tone at input position i * rate / 16000: no delay, no smearing.
    const std::vector<float> ideal = sine(16000, c.hz, 1);
    // Level alone would not reveal a shift in time, so the samples are compared too. At 16001 Hz a
    // plain copy would drift by almost one sample within the second, which at 3000 Hz is far more
    // than the 0.002 allowed.
    double worst = 0;
    for (size_t i = 320; i + 320 < out.size(); ++i)
      worst = std::max(worst, double(std::fabs(out[i] - ideal[i])));
    EXPECT_LT(worst, 0.002) << c.rate << " Hz, " << c.hz;
  }
  // A constant stays exactly that, up to both ends.
  for (float v : resample_to_16k(std::vector<float>(4410, 0.25f), 44100))
    EXPECT_NEAR(v, 0.25f, 1e-6f);
}

TEST(HasSpeech, Cases) {
  // Only 12 of 100 frames stand out here, far from half the clip, so the number of loud frames
  // alone has to decide: 12 frames (240 ms) are speech, 11 are not.
  std::vector<float> twelve_loud = join({tone(12, 0.05f), tone(88, 0.0001f)});
  std::vector<float> eleven_loud = join({tone(11, 0.05f), tone(89, 0.0001f)});
  struct Case {
    const char* name;
    std::vector<float> clip;
    bool speech;
  };
  // 3184 samples are 199 ms, so that clip fails on length however loud it is. The strong-frame
  // cases part two conditions: 25 of 52 has enough frames but less than half, 24 of 48 has half
  // but too few frames.
  Case cases[] = {
      {"199 ms loud", std::vector<float>(3184, 0.5f), false},
      {"2 s at level 0.01", tone(100, 0.01f), true},
      {"12 loud frames", twelve_loud, true},
      {"11 loud frames", eleven_loud, false},
      {"digital silence", silence(100), false},
      {"steady noise 0.004", tone(100, 0.004f), false},
      // Strong frames (above 0.006) with no loud ones: 25 of 50 suffice, 25 of 52 or 24 of 48
      // do not.
      {"25 strong of 50", join({tone(25, 0.007f), tone(25, 0.005f)}), true},
      {"25 strong of 52", join({tone(25, 0.007f), tone(27, 0.005f)}), false},
      {"24 strong of 48", join({tone(24, 0.007f), tone(24, 0.005f)}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_speech(c.clip), c.speech) << c.name;
}

TEST(HasSpeech, SamplesThatAreNotNumbersDoNotBreakTheTest) {
  std::vector<float> clip = join({tone(20, 0.05f), tone(80, 0.0001f)});
  // A step of 7 puts NaN into each of the 15 frames after the loud ones, while the 20 loud frames
  // stay intact and must still be found.
  for (size_t i = 0; i < 15 * kLevelFrame; i += 7) clip[20 * kLevelFrame + i] = NAN;
  EXPECT_TRUE(has_speech(clip));
  std::vector<float> all_nan(100 * kLevelFrame, NAN);
  EXPECT_FALSE(has_speech(all_nan));
  normalize_quiet_audio(all_nan);
  // Only sizes are compared, because NaN is not equal to itself and comparing the vectors would
  // fail even for an untouched clip.
  EXPECT_EQ(trim_silent_stretches(all_nan).size(), all_nan.size());
}

TEST(NormalizeQuiet, Gains) {
  struct Case {
    const char* name;
    float level;
    float gain;
  };
  // The gain lifts 0.006 to 0.06. Level 0.001 would need 60 to get there but stops at 30, and
  // 0.012 is already left alone.
  for (const Case& c :
       {Case{"level 0.006", 0.006f, 10.0f}, Case{"p95 0.001", 0.001f, 30.0f},
        Case{"silence", 0.0f, 1.0f}, Case{"loud enough", 0.012f, 1.0f}, Case{"loud", 0.2f, 1.0f}}) {
    std::vector<float> clip = tone(50, c.level);
    normalize_quiet_audio(clip);
    EXPECT_NEAR(clip[0], c.level * c.gain, 1e-5) << c.name;
    EXPECT_NEAR(clip[1], -c.level * c.gain, 1e-5) << c.name;
  }
}

TEST(NormalizeQuiet, ShortClipUnchangedAndGainClamps) {
  // Nine frames are 180 ms; at this level a longer clip would be amplified 30 times.
  std::vector<float> short_clip = tone(9, 0.001f);
  std::vector<float> before = short_clip;
  normalize_quiet_audio(short_clip);
  EXPECT_EQ(short_clip, before);

  // 95th percentile at 0.002 (gain 30) while one spike would exceed 1 after the gain.
  std::vector<float> clip = tone(100, 0.002f);
  // The spike raises one frame of 100, too few to move the 95th percentile, so the gain stays 30.
  // It would turn 0.5 into 15, which is clamped to 1.
  clip[5] = 0.5f;
  normalize_quiet_audio(clip);
  EXPECT_FLOAT_EQ(clip[5], 1.0f);
  EXPECT_NEAR(clip[0], 0.06f, 1e-6);
}

TEST(TrimSilence, KeepsMarginsAndShortGaps) {
  std::vector<float> word = tone(25, 0.1f);
  struct Case {
    const char* name;
    std::vector<float> clip;
    std::vector<float> expected;
  };
  // A margin of 15 frames (300 ms) stays on each side of speech. The 150-frame gap therefore
  // shrinks to 30, one margin per word, while the 100-frame gap is kept whole although it is
  // longer than both margins.
  Case cases[] = {
      {"silence, speech, silence", join({silence(150), tone(50, 0.1f), silence(150)}),
       join({silence(15), tone(50, 0.1f), silence(15)})},
      {"2 s gap stays whole", join({silence(50), word, silence(100), word, silence(50)}),
       join({silence(15), word, silence(100), word, silence(15)})},
      {"3 s gap is cut", join({silence(50), word, silence(150), word, silence(50)}),
       join({silence(15), word, silence(30), word, silence(15)})},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_silent_stretches(c.clip), c.expected) << c.name;
}

TEST(TrimSilence, NothingLoudOrTooShortIsReturnedUnchanged) {
  // A clip of one even level must come back whole, not be emptied as a single long silence.
  std::vector<float> noise = tone(200, 0.01f);  // every frame at the floor
  EXPECT_EQ(trim_silent_stretches(noise), noise);
  std::vector<float> short_clip = join({silence(5), tone(5, 0.5f)});  // exactly 3200 samples
  EXPECT_EQ(trim_silent_stretches(short_clip), short_clip);
}

TEST(TrimSilence, PartialLastFrameIsMeasuredOverItsOwnLength) {
  // 40 samples at 0.01: loud over their own length, quiet if spread over a full frame.
  std::vector<float> tail(40);
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = i % 2 ? -0.01f : 0.01f;
  // Spread over 320 samples the tail's level would be 0.01 * sqrt(40 / 320), about 0.0035. The
  // expected result also shows that the 40 samples are neither dropped nor padded to a full frame.
  std::vector<float> clip = join({silence(30), tail});
  EXPECT_EQ(trim_silent_stretches(clip), join({silence(15), tail}));
}

}  // namespace
}  // namespace morvane
