#include "dictation/pipeline.h"

#include <gtest/gtest.h>

#include "ai/cloud_stt.h"
#include "ai/fake_api.h"
#include "ai/providers.h"
#include "dictation/controller.h"
#include "dictation/stop.h"
#include "dictation_harness.h"
#include "platform/sim/credential_store.h"
#include "util/log.h"

namespace morvane {
namespace {

using namespace test;

// A word of n characters as the text chain leaves it (capitalised).
std::string chars(size_t n) {
  return "A" + std::string(n - 1, 'a');
}

class Pipeline : public ::testing::Test {
 protected:
  // Records a clip with `voiced` seconds of speech and stops.
  static void record(TestDictationHost& h, double voiced) {
    ASSERT_TRUE(start_dictation(h, false));
    h.speak(TestDictationHost::speech_clip(voiced));
    h.advance(Millis(static_cast<int>(voiced * 1000) + 1000));
    stop_dictation(h);
  }
  // One dictation of such a clip, to its end.
  static void dictate(TestDictationHost& h, double voiced) {
    record(h, voiced);
    ASSERT_TRUE(h.settle());
  }
};

TEST(SpeechEstimate, CountsVoicedFramesAndExpectsFewerCharactersForCjk) {
  EXPECT_NEAR(voiced_seconds(TestDictationHost::speech_clip(3.0)), 3.0f, 0.03f);
  EXPECT_EQ(voiced_seconds(std::vector<float>(16000, 0.001f)), 0.0f);
  EXPECT_EQ(voiced_seconds(std::vector<float>(319, 0.5f)), 0.0f);  // a partial frame is ignored
  EXPECT_TRUE(text_too_short("abc", 3.0f, "ru"));                  // fewer than 21
  EXPECT_FALSE(text_too_short(chars(21), 3.0f, "ru"));
  EXPECT_TRUE(text_too_short("abcdefg", 3.0f, "ja"));  // fewer than 7.5
  EXPECT_FALSE(text_too_short(chars(8), 3.0f, "ja"));
  EXPECT_FALSE(text_too_short("a", 1.9f, "ru"));  // too little speech to judge
}

// The ladder after a too-short whisper text: no hint, the full window, then GigaAM (Russian) or
// the hint again; the longest text wins and a long enough one ends it.
TEST_F(Pipeline, ATooShortTextIsRetriedUntilALongerOneComes) {
  struct Case {
    std::string lang;
    bool gigaam_loaded;
    std::vector<std::string> answers;  // of the first run and the retries, in order
    size_t runs;
    std::string delivered;
  };
  std::vector<Case> cases = {
      {"ru", false, {"Abc", chars(40)}, 2, chars(40)},
      {"ru", false, {"Abc", "Abcd", "Ab", "Abcde"}, 4, "Abcde"},
      {"ru", true, {"Abc", "", "", chars(30)}, 4, chars(30)},
      {"en", true, {"Abc", "Abcd", "Abc", "Ab"}, 4, "Abcd"},
  };
  for (const Case& c : cases) {
    TestDictationHost h;
    h.set([&](Settings& s) { s.speech_lang = c.lang; });
    if (c.gigaam_loaded) {
      h.gigaam = std::make_shared<ScriptedEngine>(EngineKind::GigaAm, "", h.sim.clock);
    }
    auto answers = std::make_shared<std::vector<std::string>>(c.answers);
    auto next = [answers](const ClipRequest&) -> Result<std::string> {
      std::string text = answers->empty() ? "" : answers->front();
      if (!answers->empty()) answers->erase(answers->begin());
      return text;
    };
    h.whisper->script(next);
    if (h.gigaam) h.gigaam->script(next);
    dictate(h, 3.0);
    std::vector<ClipRequest> whisper_runs = h.whisper->requests();
    size_t gigaam_runs = h.gigaam ? h.gigaam->requests().size() : 0;
    EXPECT_EQ(whisper_runs.size() + gigaam_runs, c.runs) << c.lang;
    EXPECT_EQ(h.sim.field.text(), c.delivered) << c.lang;
    if (whisper_runs.size() >= 3) {
      EXPECT_EQ(whisper_runs[1].prompt, "");  // no hint
      EXPECT_TRUE(whisper_runs[2].full_window);
      EXPECT_EQ(whisper_runs[2].prompt, "hint:" + c.lang);
    }
    if (c.lang == "en") {
      EXPECT_EQ(gigaam_runs, 0u);  // never for English
    }
  }
}

TEST_F(Pipeline, LittleSpeechOrGigaAmAloneIsNotRetried) {
  TestDictationHost little;
  little.whisper->answer("Ab");
  dictate(little, 1.9);
  EXPECT_EQ(little.whisper->requests().size(), 1u);
  EXPECT_EQ(little.sim.field.text(), "Ab");

  TestDictationHost giga;
  giga.whisper = nullptr;
  giga.gigaam = std::make_shared<ScriptedEngine>(EngineKind::GigaAm, "", giga.sim.clock);
  giga.gigaam->answer("Abc");
  dictate(giga, 3.0);
  EXPECT_EQ(giga.gigaam->requests().size(), 1u);
  EXPECT_EQ(giga.sim.field.text(), "Abc");
}

TEST_F(Pipeline, TheRetriesStopAfter25Seconds) {
  TestDictationHost h;
  h.whisper->answer("Abc", 13s);
  dictate(h, 3.0);
  EXPECT_EQ(h.whisper->requests().size(), 2u);  // the first run and one retry at 13 s
}

TEST_F(Pipeline, TheCloudRecognisesWhenChosenAndFallsBackToTheLocalEngine) {
  struct Case {
    bool cloud_on, key;
    std::optional<std::string> cloud;  // none: the cloud fails
    std::string delivered;
    bool local_ran;
  };
  for (const Case& c :
       {Case{true, true, " Это из облака. Это из облака. ", "Это из облака.", false},
        Case{true, true, std::nullopt, "Локально", true},
        Case{true, false, "Облако", "Локально", true},
        Case{false, true, "Облако", "Локально", true}}) {
    TestDictationHost h;
    h.set([&](Settings& s) { s.cloud_stt = c.cloud_on; });
    h.openai_key = c.key;
    h.cloud = [&]() -> Result<std::string> {
      if (c.cloud) return *c.cloud;
      return err("401");
    };
    h.whisper->answer("Локально");
    dictate(h, 1.0);
    EXPECT_EQ(h.sim.field.text(), c.delivered);
    EXPECT_EQ(!h.whisper->requests().empty(), c.local_ran);
  }
}

// A reply nested 100,000 deep once crashed the program and the recording with it: now the
// cloud's answer is an error like any other and the local engine recognises the clip.
TEST_F(Pipeline, ADeeplyNestedCloudReplyFallsBackToTheLocalEngine) {
  FakeApi api;
  api.only("/v1/audio/transcriptions", {200, deeply_nested_json()});
  AiConfig config;
  config.openai_base = api.base();
  sim::SimCredentialStore credentials;
  ASSERT_TRUE(store_api_key(credentials, "openai", "sk-1"));
  std::unique_ptr<HttpClient> http = make_curl_client();
  FakeClock clock;

  TestDictationHost h;
  h.set([](Settings& s) { s.cloud_stt = true; });
  h.openai_key = true;
  h.cloud = [&] {
    return cloud_transcribe(AiEnv{credentials, http.get(), config, clock}, "WAV", "ru", "", {});
  };
  h.whisper->answer("Локально");
  dictate(h, 1.0);
  EXPECT_EQ(api.requests().size(), 1u);
  EXPECT_EQ(h.sim.field.text(), "Локально");
}

TEST_F(Pipeline, FailuresOfRecognitionSayWhatHappened) {
  TestDictationHost failing;
  failing.whisper->script([](const ClipRequest&) -> Result<std::string> { return err("boom"); });
  dictate(failing, 3.0);
  EXPECT_EQ(failing.whisper->requests().size(), 1u);  // no retries after an error
  ASSERT_EQ(failing.log().notices.size(), 1u);        // naming the recording it kept
  EXPECT_TRUE(
      failing.log().notices[0].starts_with("Не получилось распознать: boom. Запись сохранена: "));
  EXPECT_EQ(failing.log().sounds.back(), "misrecognition");

  // The model is still loading at the stop: the dictation waits for it.
  TestDictationHost waiting;
  auto engine = waiting.whisper;
  engine->answer("Дождались");
  waiting.whisper = nullptr;
  waiting.loading = true;
  record(waiting, 1.0);
  waiting.advance(5s);
  waiting.whisper = engine;
  waiting.loading = false;
  ASSERT_TRUE(waiting.settle());
  EXPECT_EQ(waiting.sim.field.text(), "Дождались");
  EXPECT_EQ(waiting.log().working, std::vector<std::string>{"Загружаю модель…"});

  // Still none after the wait.
  TestDictationHost none;
  none.whisper = nullptr;
  none.loading = true;
  record(none, 1.0);
  none.advance(61s);
  none.loading = false;
  ASSERT_TRUE(none.settle());
  ASSERT_EQ(none.log().notices.size(), 1u);
  EXPECT_TRUE(none.log().notices[0].starts_with(
      "Модель распознавания не загрузилась. Откройте Morvane → «Диктовка». Запись сохранена: "));
}

}  // namespace
}  // namespace morvane
