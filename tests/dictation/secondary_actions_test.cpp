/*
 * Drives the secondary dictation keys against a simulated desktop: cycling modes, pasting the last
 * text, command, prompt and translate dictations, translating a selection and editing it by voice.
 * A test calls the action as a key press would, then waits with settle() or run_until() for the
 * work to finish before it reads the field, the clipboard, the notices or the dictation phase. The
 * translator, rewriter and speech model are replaceable parts of the host, so a test scripts their
 * answers, makes them throw or takes them away. The toggling actions use the same call to start
 * and to stop, so the order of calls decides what a press means.
 */
#include "dictation/secondary_actions.h"

#include <gtest/gtest.h>

#include "ai/cloud_chat.h"
#include "ai/fake_api.h"
#include "ai/rewrite.h"
#include "dictation/controller.h"
#include "dictation/delivery.h"
#include "dictation/stop.h"
#include "dictation_harness.h"
#include "util/http_client.h"
#include "util/unicode.h"

namespace morvane {
namespace {

using namespace test;

class Secondary : public ::testing::Test {
 protected:
  DictationPhase phase() { return host.state().dictation_phase(); }
  TestDictationHost host;
};

// The seven steps begin at "plain", the mode they also end on, so the first press gives "message"
// and the seventh wraps round.
TEST_F(Secondary, SevenModeCyclesComeBackToTheFirstModeAndNothingCyclesWhileRecording) {
  std::vector<std::string> seen;
  for (int i = 0; i < 7; ++i) {
    cycle_dictation_mode(host);
    seen.push_back(host.services().settings().dictation_mode);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"message", "email", "tasks", "promptChat",
                                            "promptMedia", "code", "plain"}));
  EXPECT_EQ(host.log().notices.front(), "Режим: Сообщение");
  EXPECT_EQ(host.log().notices.back(), "Режим: Обычный");
  // An unrecognised mode steps to "message", just as "plain" does, so a bad stored value does not
  // block the cycle.
  EXPECT_EQ(next_dictation_mode("unknown"), "message");

  // The recording must really have started, or the unchanged mode below would prove nothing.
  ASSERT_TRUE(start_dictation(host, false));
  cycle_dictation_mode(host);
  EXPECT_EQ(host.services().settings().dictation_mode, "plain");
  cancel_dictation(host);
  EXPECT_TRUE(host.settle());
}

TEST_F(Secondary, PasteLastTakesTheLastTextOrTheNewestDictationOfTheHistory) {
  {
    // The inner braces release the store before the paste, which has to read this history.
    auto store = host.store().lock();
    store->history = {{1, "заметка", 1, "note", {}},
                      {2, "из файла", 1, "file", {}},
                      {3, "диктовка", 1, "dictation", {}}};
  }
  // With no last text set, the paste falls back to the history and passes over the "note" and
  // "file" entries to reach "диктовка".
  paste_last_text(host);
  EXPECT_TRUE(host.run_until([&] { return host.sim.field.text() == "диктовка"; }, 10s));
  // Once set, the last text wins over the history. It goes in at the end of the field, so the two
  // pastes join into "диктовка ещё".
  host.state().last_text.set(std::string(" ещё"));
  paste_last_text(host);
  EXPECT_TRUE(host.run_until([&] { return host.sim.field.text() == "диктовка ещё"; }, 10s));
}

TEST_F(Secondary, TheCommandKeyDoesNothingWhenCommandsAreOff) {
  host.set([](Settings& s) { s.win_commands_on = false; });
  toggle_command_dictation(host);
  EXPECT_EQ(phase(), DictationPhase::Idle);
  // The refusal is silent: the key shows no notice when commands are off.
  EXPECT_TRUE(host.log().notices.empty());
  host.set([](Settings& s) { s.win_commands_on = true; });
  toggle_command_dictation(host);
  EXPECT_EQ(phase(), DictationPhase::Recording);
  EXPECT_TRUE(host.state().command_mode);
  cancel_dictation(host);
  EXPECT_TRUE(host.settle());
}

TEST_F(Secondary, TheFlagOfAVariantIsSetOnlyWhenItsRecordingStartedAndTheKeyStopsIt) {
  toggle_prompt_dictation(host);
  // Read while the recording is still running; whether the flag took effect is checked through
  // prompt_seen after the dictation has settled.
  EXPECT_TRUE(host.state().prompt_once);
  host.speak(TestDictationHost::speech_clip(1.0));
  host.whisper->answer("Кот в шляпе");
  toggle_prompt_dictation(host);  // stops
  ASSERT_TRUE(host.settle());
  EXPECT_TRUE(host.prompt_seen);

  // Without a speech model the recording cannot start, so the flag must stay false; left set, it
  // would describe a dictation that never began.
  TestDictationHost no_model;
  no_model.whisper = nullptr;
  toggle_translate_dictation(no_model);
  EXPECT_FALSE(no_model.state().translate_once);
}

// The selection is copied, translated and pasted over itself; the user's clipboard comes back.
TEST_F(Secondary, TranslatingTheSelectionReplacesItAndGivesTheClipboardBack) {
  host.sim.field.set_text("Письмо: привет всем");
  // Only part of the field is selected, so the untouched "Письмо: " shows that the paste replaces
  // the selection and not the whole text.
  host.sim.field.set_selection("привет всем");
  host.translator = [](std::string_view text, std::string_view lang) -> Result<std::string> {
    EXPECT_EQ(text, "привет всем");
    EXPECT_EQ(lang, "en");
    return std::string("hello everyone");
  };
  translate_selection_hotkey(host);
  translate_selection_hotkey(host);  // while the first runs: nothing
  ASSERT_TRUE(host.run_until([&] { return !host.state().selection_busy; }, 10s));
  EXPECT_EQ(host.sim.field.text(), "Письмо: hello everyone");
  EXPECT_EQ(host.state().last_text.get(), "hello everyone");
  // Waited for separately, since the clipboard may be given back after selection_busy has cleared.
  EXPECT_TRUE(host.run_until([&] { return host.sim.clipboard.text() == "user clipboard"; }, 10s));
  // One entry for two presses confirms that the second press started no work of its own.
  EXPECT_EQ(host.log().working, std::vector<std::string>{"Перевожу…"});
  EXPECT_TRUE(host.history().empty());
}

// Bytes that are not UTF-8 on the clipboard go to a real cloud request as U+FFFD; the program
// goes on and the translation is pasted.
TEST_F(Secondary, ASelectionInInvalidUtf8IsTranslatedThroughTheCloud) {
  FakeApi api;
  api.reply("/v1/chat/completions", {200, R"({"choices":[{"message":{"content":"hello"}}]})"});
  ASSERT_TRUE(host.sim.credentials.write("Morvane/openai", {"Morvane", "sk-test"}).ok());
  AiConfig config;
  config.openai_base = api.base();
  std::unique_ptr<HttpClient> http = make_curl_client();
  Settings settings;
  settings.cloud_provider = "openai";
  settings.cloud_model_openai = "gpt-test";
  // The lambda holds the API settings and the HTTP client by reference, so these locals must
  // outlive the request; waiting for selection_busy to clear ensures that.
  host.translator = [&](std::string_view text, std::string_view) {
    AiEnv env{host.sim.credentials, http.get(), config, host.sim.clock};
    AiComplete complete = [&](const AiRequest& r) {
      return cloud_complete(env, settings, r.system, r.user, r.max_tokens, r.temperature);
    };
    return translate_text(complete, settings, text, "English");
  };
  host.sim.field.set_text("Письмо: \xC7\xE0\xEF\xE8\xF1\xFC");
  host.sim.field.set_selection("\xC7\xE0\xEF\xE8\xF1\xFC");
  translate_selection_hotkey(host);
  ASSERT_TRUE(host.run_until([&] { return !host.state().selection_busy; }, 10s));
  EXPECT_EQ(host.sim.field.text(), "Письмо: hello");
  EXPECT_TRUE(host.log().notices.empty());
  std::vector<test::Recorded> sent = api.requests_to("/v1/chat/completions");
  ASSERT_EQ(sent.size(), 1u);
  // Checked before parsing, because the JSON parser throws on invalid UTF-8.
  EXPECT_TRUE(is_valid_utf8(sent[0].body));
  const auto body = nlohmann::json::parse(sent[0].body);
  // Message 1 carries the user text. Each of the six bad bytes becomes its own U+FFFD, so a run of
  // them is not merged into one.
  EXPECT_EQ(body["messages"][1]["content"], "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

// A request that throws is a failed translation or rewrite for the user: the notice the
// action gives when nothing came back, the busy flag cleared, the dictation back to idle.
TEST_F(Secondary, AFaultInTheRequestIsShownAsAFailureAndTheProgramGoesOn) {
  // Throws instead of returning an error Result, so the actions themselves have to catch it. The
  // expected notices are the fixed texts, not the exception's message.
  auto boom = [](std::string_view, std::string_view) -> Result<std::string> {
    throw std::runtime_error("[json.exception.type_error.316] invalid UTF-8 byte");
  };
  host.translator = boom;
  host.rewriter = boom;
  host.sim.field.set_text("текст");
  host.sim.field.set_selection("текст");
  translate_selection_hotkey(host);
  ASSERT_TRUE(host.run_until([&] { return !host.state().selection_busy; }, 10s));
  EXPECT_EQ(host.log().notices, std::vector<std::string>{std::string(kTranslationEmptyText)});
  EXPECT_EQ(host.log().hides, 1);
  EXPECT_EQ(host.sim.field.text(), "текст");

  voice_edit_hotkey(host);
  // The selection is copied while the host runs, so speech and the second press wait until the
  // source text is there.
  ASSERT_TRUE(
      host.run_until([&] { return host.state().voice_edit_source.get().has_value(); }, 10s));
  host.speak(TestDictationHost::speech_clip(1.0));
  host.whisper->answer("Перепиши");
  voice_edit_hotkey(host);
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(host.log().notices.back(), kRewriteEmptyText);
  EXPECT_EQ(phase(), DictationPhase::Idle);
  EXPECT_EQ(host.sim.field.text(), "текст");
}

TEST_F(Secondary, TranslatingWithoutASelectionOrAnAiSaysSo) {
  struct Case {
    bool ai;
    std::string selection, notice;
  };
  for (const Case& c : {Case{true, "", "Сначала выделите текст, который нужно перевести"},
                        Case{false, "текст", std::string(kTranslateNeedsAiText)}}) {
    // A fresh host for each case keeps the notice list down to that case's single message.
    TestDictationHost h;
    h.ai = c.ai;
    h.sim.field.set_selection(c.selection);
    translate_selection_hotkey(h);
    ASSERT_TRUE(h.run_until([&] { return !h.state().selection_busy; }, 10s));
    EXPECT_EQ(h.log().notices, std::vector<std::string>{c.notice});
  }
}

TEST_F(Secondary, TheEditKeyCopiesTheSelectionStartsADictationAndStopsIt) {
  // Without an AI the key stops at a notice, and the same host can still start an edit once the AI
  // is available.
  host.ai = false;
  voice_edit_hotkey(host);
  EXPECT_EQ(host.log().notices, std::vector<std::string>{std::string(kVoiceEditNeedsAiText)});

  host.ai = true;
  host.sim.field.set_text("старый текст");
  host.sim.field.set_selection("старый текст");
  host.rewriter = [](std::string_view, std::string_view) -> Result<std::string> {
    return std::string("Новый текст");
  };
  voice_edit_hotkey(host);
  ASSERT_TRUE(
      host.run_until([&] { return host.state().voice_edit_source.get().has_value(); }, 10s));
  EXPECT_EQ(phase(), DictationPhase::Recording);
  // The source is captured when the recording starts, so the rewrite works on the text selected at
  // that moment.
  EXPECT_EQ(host.state().voice_edit_source.get(), "старый текст");
  host.speak(TestDictationHost::speech_clip(1.0));
  host.whisper->answer("Перепиши");
  voice_edit_hotkey(host);  // stops like the main key
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(host.sim.field.text(), "Новый текст");
}

}  // namespace
}  // namespace morvane
