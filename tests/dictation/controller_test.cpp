/*
 * Drives dictation from key press to inserted text against a simulated host, and checks what a
 * user would notice: text in the field, notices, sounds and open microphone streams. A typical
 * test sets the recogniser's answer, starts a recording, feeds it a clip, moves the simulated
 * clock and stops. Work goes on after the stop, so settle() has to come before the final text is
 * checked. Tests with a table build a new host per case, so logs and counters start afresh. The
 * racing tests call start or stop from several real threads at once.
 */
#include "dictation/controller.h"

#include <gtest/gtest.h>

#include <thread>

#include "dictation/hotkeys.h"
#include "dictation/stop.h"
#include "dictation_harness.h"
#include "util/log.h"

namespace morvane {
namespace {

using namespace test;

// GoogleTest creates a new fixture for each test, so `host` carries nothing over from one test to
// the next.
class Controller : public ::testing::Test {
 protected:
  DictationPhase phase() { return host.state().dictation_phase(); }
  // Presses the main key, lets the microphone hear `clip` and releases the key after `hold`.
  void hold_key(const std::vector<float>& clip, Millis hold) {
    press_dictation_hotkey(host);
    host.speak(clip);
    // Callers here pass 2 s, above the 400 ms limit for push-to-talk, so the release ends the
    // recording. With a short hold it would go on.
    host.advance(hold);
    release_dictation_hotkey(host);
  }
  std::string field() { return host.sim.field.text(); }

  TestDictationHost host;
};

TEST_F(Controller, WithoutAModelNothingRecordsAndTheReasonShows) {
  struct Case {
    bool downloading, loading;
    std::string notice;  // none when the recording starts
  };
  // The last case has no model either, but one is being loaded: the recording may start, since the
  // model can arrive while the user speaks.
  for (const Case& c : {Case{false, false, "Сначала скачайте модель распознавания"},
                        Case{true, false, "Модель ещё скачивается…"}, Case{false, true, ""}}) {
    TestDictationHost h;
    h.whisper = nullptr;
    h.downloading = c.downloading;
    h.loading = c.loading;
    bool started = start_dictation(h, false);
    EXPECT_EQ(started, c.notice.empty());
    if (c.notice.empty()) {
      EXPECT_EQ(h.state().dictation_phase(), DictationPhase::Recording);
      EXPECT_EQ(h.sim.audio_capture.open_streams("Mic"), 1);
      // This case left a recording open; it is ended here, before the host is asked to settle.
      cancel_dictation(h);
    } else {
      // A refused start shows one notice and opens the main window, and it stops before the
      // microphone is opened or a sound is played.
      EXPECT_EQ(h.log().notices, std::vector<std::string>{c.notice});
      EXPECT_EQ(h.log().main_window, 1);
      EXPECT_EQ(h.sim.audio_capture.open_streams("Mic"), 0);
      EXPECT_TRUE(h.log().sounds.empty());
    }
    EXPECT_TRUE(h.settle());
  }
}

TEST_F(Controller, AMicrophoneThatFailsLeavesTheDictationIdle) {
  host.sim.audio_capture.fail_start("Mic", "device busy");
  EXPECT_FALSE(start_dictation(host, false));
  // The failed start must put the phase back to Idle, or later presses would find a dictation that
  // is not there. The device's own message is appended to the notice.
  EXPECT_EQ(phase(), DictationPhase::Idle);
  EXPECT_EQ(host.log().notices,
            std::vector<std::string>{"Не удалось включить микрофон: device busy"});
}

// A hold of more than 400 ms is push-to-talk; a shorter one (and exactly 400 ms) toggles, and
// the next press stops the recording while its release does nothing.
TEST_F(Controller, HoldsLongerThan400MsStopOnReleaseShorterOnesToggle) {
  struct Case {
    Millis hold;
    bool stops_on_release;
  };
  // The limit is strict: 400 ms still toggles, 401 ms is push-to-talk.
  for (Case c : {Case{500ms, true}, Case{200ms, false}, Case{400ms, false}, Case{401ms, true}}) {
    TestDictationHost h;
    h.whisper->answer("Привет мир");
    press_dictation_hotkey(h);
    h.speak(TestDictationHost::speech_clip(1.0));
    h.advance(c.hold);
    release_dictation_hotkey(h);
    EXPECT_EQ(h.state().dictation_phase() == DictationPhase::Recording, !c.stops_on_release)
        << c.hold.count();
    if (!c.stops_on_release) {
      h.advance(1s);
      press_dictation_hotkey(h);  // the second press stops
      // Held for longer than 400 ms on purpose: the release after a stopping press must do
      // nothing, even when it looks like the end of push-to-talk.
      h.advance(1s);
      release_dictation_hotkey(h);
    }
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.sim.field.text(), "Привет мир") << c.hold.count();
    // A single request shows that neither the second press nor its release sent the clip again.
    EXPECT_EQ(h.whisper->requests().size(), 1u);
  }
}

TEST_F(Controller, APressWhileProcessingDoesNothing) {
  // The answer takes 5 s of simulated time, so the dictation is still processing when the key is
  // pressed again.
  host.whisper->answer("Текст", 5s);
  hold_key(TestDictationHost::speech_clip(1.0), 2s);
  ASSERT_EQ(phase(), DictationPhase::Processing);
  press_dictation_hotkey(host);
  release_dictation_hotkey(host);
  EXPECT_EQ(phase(), DictationPhase::Processing);
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(field(), "Текст");
  // One start and one stop: the ignored press makes no sound either.
  EXPECT_EQ(host.log().sounds, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(Controller, CancelDiscardsSilentlyInEveryPhase) {
  cancel_dictation(host);  // idle: nothing
  EXPECT_TRUE(host.log().notices.empty());

  press_dictation_hotkey(host);
  host.speak(TestDictationHost::speech_clip(1.0));
  cancel_dictation(host);
  EXPECT_EQ(phase(), DictationPhase::Idle);
  EXPECT_EQ(host.sim.audio_capture.open_streams("Mic"), 0);
  EXPECT_FALSE(host.dictation_active);

  host.whisper->answer("Поздно", 10s);
  hold_key(TestDictationHost::speech_clip(1.0), 2s);
  // Of the 10 s the recogniser needs, 3 s pass, so the cancel arrives while a request is still
  // under way.
  host.advance(3s);  // recognising
  ASSERT_EQ(phase(), DictationPhase::Processing);
  cancel_dictation(host);
  EXPECT_EQ(phase(), DictationPhase::Idle);
  // Settling lets that request finish. Its late text must be dropped, leaving the field and the
  // history empty.
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(field(), "");
  EXPECT_TRUE(host.log().notices.empty());
  // The first start belongs to the cancelled recording, which plays no stop sound; the following
  // pair belongs to the dictation cancelled while processing.
  EXPECT_EQ(host.log().sounds, (std::vector<std::string>{"start", "start", "stop"}));
  EXPECT_TRUE(host.history().empty());
}

// The level meter's stop (a failed stream) racing the key's release: one stop, one pipeline.
// A virtual microphone fed through the default output records what that output plays: turning
// the output down would turn the dictation down with it.
TEST_F(Controller, TheOutputIsNotTurnedDownUnderAMicrophoneThatRecordsIt) {
  for (bool hears_output : {false, true}) {
    TestDictationHost h;
    h.sim.output_volume.set_level(0.6f);
    // Set before the press, as the choice whether to turn the output down falls when the recording
    // starts.
    h.sim.audio_capture.set_hears_output("Mic", hears_output);
    h.state().ducking = std::make_unique<OutputDucking>(h.sim.output_volume, h.sim.clock);
    h.whisper->answer("Привет мир");
    press_dictation_hotkey(h);
    h.speak(TestDictationHost::speech_clip(1.0));
    h.advance(1s);
    h.state().ducking->settle();
    // Ducking leaves a quarter of the level, 0.6 to 0.15. The settle() before it makes sure the
    // final level is read, not one on the way there.
    EXPECT_FLOAT_EQ(h.sim.output_volume.level(), hears_output ? 0.6f : 0.15f) << hears_output;
    release_dictation_hotkey(h);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.sim.field.text(), "Привет мир");
    h.state().ducking->settle();
    EXPECT_FLOAT_EQ(h.sim.output_volume.level(), 0.6f);
  }
}

TEST_F(Controller, RacingStopsStopOnce) {
  host.whisper->answer("Один раз");
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(start_dictation(host, false));
    host.speak(TestDictationHost::speech_clip(1.0));
    std::vector<std::thread> stoppers;
    // All four threads may find the recording running, but only one of them may end it and send
    // the clip on.
    for (int i = 0; i < 4; ++i) stoppers.emplace_back([&] { stop_dictation(host); });
    for (std::thread& t : stoppers) t.join();
    // The next round can start only once this dictation is over, so each round has to finish
    // first.
    ASSERT_TRUE(host.settle());
  }
  // 80 calls to stop lead to 20 requests and 20 stop sounds, one per round.
  EXPECT_EQ(host.whisper->requests().size(), 20u);
  std::vector<std::string> sounds = host.log().sounds;
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "stop"), 20);
}

TEST_F(Controller, RacingStartsStartOnce) {
  // Atomic because the starting threads add to it at the same time. The three that lose must
  // return false and leave no second stream open.
  std::atomic<int> started = 0;
  std::vector<std::thread> starters;
  for (int i = 0; i < 4; ++i) {
    starters.emplace_back([&] { started += start_dictation(host, false) ? 1 : 0; });
  }
  for (std::thread& t : starters) t.join();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(host.sim.audio_capture.open_streams("Mic"), 1);
  cancel_dictation(host);
  EXPECT_TRUE(host.settle());
}

// A 95 s recognition: the timeout notice at 90 s, and nothing when the text arrives.
TEST_F(Controller, TheWatchdogEndsAProcessingDictationAfter90Seconds) {
  host.whisper->answer("Слишком поздно", 95s);
  hold_key(TestDictationHost::speech_clip(1.0), 2s);
  // Taken right after the release, before the clock moves again. Simulated time makes the exact
  // comparison with 90 s below possible.
  SteadyTime stopped = host.sim.clock.now();
  ASSERT_TRUE(host.run_until([&] { return !host.log().notices.empty(); }));
  EXPECT_EQ(phase(), DictationPhase::Idle);
  EXPECT_EQ(host.sim.clock.now() - stopped, std::chrono::seconds(90));
  ASSERT_EQ(host.log().notices.size(), 1u);  // naming the clip it kept
  EXPECT_TRUE(host.log().notices[0].starts_with(
      "Обработка заняла слишком долго. Попробуйте ещё раз. Запись сохранена: "));
  // Runs on past the 95 s at which the text arrives: it must not be inserted or saved, nor lead to
  // a second notice.
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(field(), "");
  EXPECT_EQ(host.log().notices.size(), 1u);
  EXPECT_TRUE(host.history().empty());
}

// A recording that ends too soon: a tap ends silently, a long hold without audio says so, and
// a clip without a voice says that.
TEST_F(Controller, ClipsTooShortOrSilentEndWithoutRecognition) {
  struct Case {
    std::vector<float> clip;
    Millis hold;
    std::string notice;  // "" for none
  };
  // The first clip is loud but only 3200 samples long, so it ends for being short, without a
  // notice. The last has 32000 samples, enough in length, and fails only because they are all
  // zero.
  std::vector<Case> cases = {
      {std::vector<float>(3200, 0.1f), 200ms, ""},
      {{}, 2s, "Микрофон не записал звук. Попробуйте ещё раз"},
      {std::vector<float>(32000, 0.0f), 2s, "Не слышно голоса. Проверьте микрофон"},
  };
  for (const Case& c : cases) {
    TestDictationHost h;
    // Started and stopped directly, not with the key: a 200 ms press would count as a toggle and
    // leave the recording running.
    ASSERT_TRUE(start_dictation(h, false));
    h.speak(c.clip);
    h.advance(c.hold);
    stop_dictation(h);
    // Checked before settle(): these clips are turned down within the stop itself and never reach
    // Processing.
    EXPECT_EQ(h.state().dictation_phase(), DictationPhase::Idle);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.log().sounds, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(h.log().notices,
              c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
    EXPECT_TRUE(h.whisper->requests().empty());
    EXPECT_EQ(h.state().generation.load(), 0u);
  }
}

TEST_F(Controller, EscapeIsRegisteredOnlyWhileADictationRuns) {
  host.whisper->answer("Текст");
  auto escape_registered = [&] { return host.sim.shortcuts.is_registered(kEscapeShortcut); };
  ASSERT_TRUE(start_dictation(host, false));
  // Waits for the shortcut instead of checking at once, since it need not be registered by the
  // time start_dictation returns. The same holds for its removal at the end.
  ASSERT_TRUE(host.run_until(escape_registered));
  host.speak(TestDictationHost::speech_clip(1.0));
  stop_dictation(host);
  ASSERT_TRUE(host.settle());
  EXPECT_TRUE(host.run_until([&] { return !escape_registered(); }));
}

TEST_F(Controller, AWarmUpRunsOnlyAfterLongIdleness) {
  host.whisper->answer("Текст");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(start_dictation(host, false));
    cancel_dictation(host);
  }
  // Two starts without a pause between them share one warm-up.
  EXPECT_EQ(host.log().warm_ups, 1);
  host.advance(301s);
  host.set([](Settings& s) { s.cloud_stt = true; });
  // Both the setting and a key are needed for the cloud. Once the key is gone, the local model is
  // used again although cloud_stt stays on.
  host.openai_key = true;  // the cloud recognises: no warm-up
  ASSERT_TRUE(start_dictation(host, false));
  cancel_dictation(host);
  EXPECT_EQ(host.log().warm_ups, 1);
  host.openai_key = false;
  ASSERT_TRUE(start_dictation(host, false));
  cancel_dictation(host);
  // No time passes after the cloud start, so that start must not have reset the idle time;
  // otherwise the count would still be 1.
  EXPECT_EQ(host.log().warm_ups, 2);
  EXPECT_TRUE(host.settle());
}

TEST(HotkeyMatches, ComparesTheParsedShortcut) {
  Shortcut alt1{kModAlt, "1"};
  EXPECT_TRUE(hotkey_matches("Alt+1", alt1));
  EXPECT_TRUE(hotkey_matches("alt+1", alt1));
  EXPECT_FALSE(hotkey_matches("Alt+2", alt1));
  // An empty setting, or one of modifiers alone such as Ctrl+Win, must not match a shortcut that
  // has a key.
  EXPECT_FALSE(hotkey_matches("", alt1));
  EXPECT_FALSE(hotkey_matches("Ctrl+Win", alt1));
}

}  // namespace
}  // namespace morvane
