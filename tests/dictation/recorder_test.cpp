/*
 * Drives a Recorder against a simulated audio backend: a microphone is opened by name, blocks or
 * faults are injected for that device, and the results are read from the shared buffer, the level,
 * the failure flag and the count of open streams. Samples stay at the device's rate while
 * recording and are brought to 16 kHz on stopping. The microphone consent check at the end is
 * separate and reads its values through a callback, so it needs no real registry.
 */
#include "dictation/recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "dictation/mic_access.h"
#include "platform/sim/audio_capture.h"
#include "util/i18n.h"
#include "util/log.h"

namespace morvane::test {
namespace {

constexpr CaptureConfig kMono16k{1, 16000, SampleFormat::F32, "F32"};

class RecorderTest : public ::testing::Test {
 protected:
  LogRing log_;
  // The body runs after the members are built, so capture_ is usable here although it is declared
  // further down. "Built-in" is added first and is the device the fallback opens.
  RecorderTest() { capture_.add_microphone("Built-in", kMono16k); }

  void open(const std::string& name = "", float gain = 1.0f) {
    // ASSERT only leaves this helper; the calling test runs on after a failed open.
    ASSERT_TRUE(open_microphone(rec_, capture_, name, gain).ok());
  }
  // Copies under the buffer's mutex, so the caller can compare the result without holding the
  // lock.
  std::vector<float> captured() {
    std::lock_guard lock(rec_.buffer->mu);
    return rec_.buffer->samples;
  }
  // A braced list cannot deduce T, so such calls spell out feed<float>; a real vector needs no
  // type.
  template <class T>
  void feed(const std::string& device, std::vector<T> block) {
    capture_.feed(device, std::span<const T>(block));
  }

  sim::SimAudioCapture capture_;
  // Declared after capture_ so that it is destroyed first, while the backend its stream came from
  // still exists.
  Recorder rec_ = new_recorder();
};

TEST_F(RecorderTest, EveryFormatIsMixedScaledAndClamped) {
  struct Case {
    const char* what;
    CaptureConfig config;
    float gain;
    std::function<void(sim::SimAudioCapture&)> feed;
    std::vector<float> expected;
  };
  // The arguments' common type picks the sample type and so the feed overload, which is why the
  // integer cases write int16_t{...} or uint16_t{...}: a plain literal would feed int32_t.
  auto block = [](auto... v) {
    return [=](sim::SimAudioCapture& c) {
      using T = std::common_type_t<decltype(v)...>;
      std::vector<T> samples{static_cast<T>(v)...};
      c.feed("Dev", std::span<const T>(samples));
    };
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Integers are scaled to -1..1: u16 49152 gives (49152 - 32768) / 32768 = 0.5, and s32 2^30 /
  // 2^31 = 0.5. Seven stereo values make three frames of (0.2 + 0.4) / 2 = 0.3, and the lone 0.9
  // is dropped. In the last case inf + -inf is NaN and becomes 0, while inf + 0 stays infinite and
  // clamps to 1.
  const std::vector<Case> cases = {
      {"stereo +1/-1 mixes to 0", {2, 48000, SampleFormat::F32, "F32"}, 1, block(1.f, -1.f), {0}},
      {"gain 2.5 clamps 0.5 to 1", kMono16k, 2.5f, block(0.5f, -0.5f), {1, -1}},
      {"a trailing partial frame is dropped",
       {2, 48000, SampleFormat::F32, "F32"},
       1,
       block(.2f, .4f, .2f, .4f, .2f, .4f, .9f),
       {.3f, .3f, .3f}},
      {"s16",
       {1, 16000, SampleFormat::I16, "I16"},
       1,
       block(int16_t{-32768}, int16_t{16384}, int16_t{0}),
       {-1, .5f, 0}},
      {"u16",
       {1, 16000, SampleFormat::U16, "U16"},
       1,
       block(uint16_t{32768}, uint16_t{0}, uint16_t{49152}),
       {0, -1, .5f}},
      {"s32",
       {1, 16000, SampleFormat::I32, "I32"},
       1,
       block(std::numeric_limits<int32_t>::min(), int32_t{1 << 30}),
       {-1, .5f}},
      {"NaN and +inf/-inf in one frame become silence",
       {2, 16000, SampleFormat::F32, "F32"},
       1,
       block(nan, nan, inf, -inf, inf, 0.f),
       {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimAudioCapture capture;
    capture.add_microphone("Dev", c.config);
    Recorder rec = new_recorder();
    ASSERT_TRUE(open_microphone(rec, capture, "", c.gain).ok());
    EXPECT_EQ(rec.sample_rate, c.config.sample_rate);
    c.feed(capture);
    // Held to the end of the iteration; being declared after rec, it unlocks before the buffer can
    // go away.
    std::lock_guard lock(rec.buffer->mu);
    EXPECT_EQ(rec.buffer->samples, c.expected);
  }
}

// The expected values fit three times the block's peak, capped at 1, or 0.6 of the previous level
// if that is higher: 0.5 gives 1, silence then 0.6 and 0.36, and a peak of 0.2 gives 0.6 again,
// above the decayed 0.216.
TEST_F(RecorderTest, LevelFollowsThePeakAndDecays) {
  open();
  feed<float>("Built-in", {0.5f});
  EXPECT_FLOAT_EQ(recorder_level(rec_), 1.0f);
  feed<float>("Built-in", {0, 0});
  EXPECT_FLOAT_EQ(recorder_level(rec_), 0.6f);
  feed<float>("Built-in", {});  // an empty block only decays
  EXPECT_FLOAT_EQ(recorder_level(rec_), 0.36f);
  feed<float>("Built-in", {0.2f, -0.1f});
  EXPECT_FLOAT_EQ(recorder_level(rec_), 0.6f);
}

TEST_F(RecorderTest, DeviceIsChosenByExactNameElseTheDefault) {
  capture_.add_microphone("USB Mic", kMono16k);
  for (const std::string name : {"USB Mic", "usb mic", "USB Mic ", "\xff\xfe\x01\n", ""}) {
    SCOPED_TRACE(name);
    // A fresh recorder each round: the previous one closes its stream when destroyed, so the
    // counts below see just this round's stream.
    Recorder rec = new_recorder();
    ASSERT_TRUE(open_microphone(rec, capture_, name, 1).ok());
    const bool usb = name == "USB Mic";
    EXPECT_EQ(capture_.open_streams("USB Mic"), usb ? 1 : 0);
    EXPECT_EQ(capture_.open_streams("Built-in"), usb ? 0 : 1);
  }
}

TEST_F(RecorderTest, OpenFailuresCarryTheirTexts) {
  sim::SimAudioCapture none;
  EXPECT_EQ(open_microphone(rec_, none, "", 1).error(), kNoMicrophoneText);
  // A named device falls back to the default too, so with no microphones at all the text is the
  // same.
  EXPECT_EQ(open_microphone(rec_, none, "USB Mic", 1).error(), kNoMicrophoneText);

  capture_.fail_enumeration("enumeration broke");
  EXPECT_EQ(open_microphone(rec_, capture_, "USB Mic", 1).error(), "enumeration broke");
  // An injected failure lasts until cleared, and would otherwise hide the next one.
  capture_.fail_enumeration(std::nullopt);

  capture_.add_microphone("Odd", {1, 16000, SampleFormat::Other, "I24"});
  EXPECT_EQ(open_microphone(rec_, capture_, "Odd", 1).error(),
            t_format(kUnsupportedFormatText, {"I24"}));

  capture_.fail_config("Built-in", "no input");
  // The backend's "no input" is replaced by a fixed text here, whereas enumeration, build and
  // start errors pass through unchanged.
  EXPECT_EQ(open_microphone(rec_, capture_, "", 1).error(), kMicrophoneSilentText);
  capture_.fail_config("Built-in", std::nullopt);

  capture_.fail_build("Built-in", "build broke");
  EXPECT_EQ(open_microphone(rec_, capture_, "", 1).error(), "build broke");
}

TEST_F(RecorderTest, AFailedReopenKeepsTheRunningStream) {
  capture_.add_microphone("USB Mic", kMono16k);
  open("Built-in");
  // The failure comes at the start, after the new stream was built, so the old stream may be let
  // go only once the new one runs.
  capture_.fail_start("USB Mic", "busy");
  EXPECT_EQ(open_microphone(rec_, capture_, "USB Mic", 1).error(), "busy");
  EXPECT_EQ(capture_.open_streams("Built-in"), 1);
  EXPECT_EQ(capture_.open_streams("USB Mic"), 0);  // the new stream was released
  capture_.fail_start("USB Mic", std::nullopt);
  open("USB Mic");
  EXPECT_EQ(capture_.open_streams("Built-in"), 0);
  EXPECT_EQ(capture_.open_streams("USB Mic"), 1);
}

TEST_F(RecorderTest, OnlyALostDeviceMarksTheStreamFailed) {
  open();
  capture_.raise_error("Built-in", {StreamErrorKind::Other, "buffer overrun"});
  EXPECT_FALSE(rec_.stream_failed->load());
  const auto lines = log_.snapshot();
  // Stops the test here, since back() on an empty list is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("audio error: buffer overrun"), std::string::npos);
  capture_.raise_error("Built-in", {StreamErrorKind::StreamInvalidated, "rebuild"});
  EXPECT_TRUE(rec_.stream_failed->load());
  open();  // a new recording starts clean
  EXPECT_FALSE(rec_.stream_failed->load());
}

TEST_F(RecorderTest, AnUnpluggedDeviceKeepsWhatWasCaptured) {
  capture_.add_microphone("USB Mic", {1, 48000, SampleFormat::F32, "F32"});
  open("USB Mic");
  // 4800 samples at 48 kHz are 0.1 s, hence 1600 at 16 kHz. The constant value also shows that
  // resampling does not fade the last sample.
  feed("USB Mic", std::vector<float>(4800, 0.25f));
  capture_.unplug("USB Mic");
  EXPECT_TRUE(rec_.stream_failed->load());
  const std::vector<float> clip = stop_recorder(rec_);
  EXPECT_EQ(clip.size(), 1600u);  // 48 kHz -> 16 kHz
  EXPECT_FLOAT_EQ(clip.back(), 0.25f);
  EXPECT_EQ(capture_.open_streams("USB Mic"), 0);
  // Stopping hands the clip over and leaves the level and the buffer empty for the next recording.
  EXPECT_EQ(recorder_level(rec_), 0.0f);
  EXPECT_TRUE(captured().empty());
}

TEST_F(RecorderTest, DiscardThrowsTheAudioAway) {
  open();
  feed<float>("Built-in", {0.5f, 0.5f});
  discard_recorder(rec_);
  EXPECT_TRUE(captured().empty());
  EXPECT_EQ(recorder_level(rec_), 0.0f);
  EXPECT_EQ(capture_.open_streams("Built-in"), 0);
  feed<float>("Built-in", {0.5f});  // nothing arrives after the stream is gone
  EXPECT_TRUE(captured().empty());
}

TEST_F(RecorderTest, InputDevicesAreListedInOrder) {
  capture_.add_microphone("USB Mic", kMono16k);
  EXPECT_EQ(*list_input_devices(capture_), (std::vector<std::string>{"Built-in", "USB Mic"}));
  capture_.fail_enumeration("gone");
  // A failed enumeration is an error, not an empty list.
  EXPECT_FALSE(list_input_devices(capture_).ok());
}

TEST(MicAccess, OnlyAnExactDenyDenies) {
  const std::string key(kMicConsentKey);
  struct Case {
    std::map<std::pair<ConsentRoot, std::string>, std::u16string> values;
    std::string_view expected;
  };
  // The explicit length keeps the terminating NUL inside the string, as the stored value carries
  // it; without the length the constructor would stop before it.
  const std::u16string deny(u"Deny\0", 5);
  // A deny under either root, or in the NonPackaged subkey, is enough. Case matters, and the
  // padded value is 4 + 13 = 17 units long.
  const std::vector<Case> cases = {
      {{}, kMicAllowed},
      {{{{ConsentRoot::User, key}, deny}}, kMicDenied},
      {{{{ConsentRoot::Machine, key}, deny}}, kMicDenied},
      {{{{ConsentRoot::User, key + "\\NonPackaged"}, deny}}, kMicDenied},
      {{{{ConsentRoot::User, key}, std::u16string(u"Allow\0", 6)}}, kMicAllowed},
      {{{{ConsentRoot::User, key}, std::u16string(u"deny\0", 5)}}, kMicAllowed},
      {{{{ConsentRoot::User, key}, u"Deny" + std::u16string(13, u' ')}}, kMicAllowed},  // too long
  };
  for (const Case& c : cases) {
    ConsentReader read = [&](ConsentRoot root,
                             std::string_view k) -> std::optional<std::u16string> {
      auto it = c.values.find({root, std::string(k)});
      // An absent value is reported as nullopt, which does not deny: the first case has no values
      // and expects access.
      if (it == c.values.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(microphone_access_status(read), c.expected);
  }
  // With no reader to ask, access counts as allowed.
  EXPECT_EQ(microphone_access_status(nullptr), kMicAllowed);
}

}  // namespace
}  // namespace morvane::test
