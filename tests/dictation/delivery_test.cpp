/*
 * Runs whole dictations against a simulated desktop and checks where the recognised words end up:
 * in the text field, on the clipboard, in the history, or nowhere but a notice. A test scripts
 * what the speech engine answers, starts a recording, feeds a tone as the voice, stops, and lets
 * the fake clock run until the controller is idle. The results are then read from the simulated
 * field, keyboard and clipboard and from the host's log. Those records add up over a test, so
 * later counts include earlier dictations.
 */
#include "dictation/delivery.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dictation/controller.h"
#include "dictation/stop.h"
#include "dictation_harness.h"
#include "util/log.h"

namespace morvane {
namespace {

using namespace test;

class Delivery : public ::testing::Test {
 protected:
  // Declared before `host`, so it is built first and destroyed last, and is there for whatever the
  // host logs during its whole life.
  LogRing log_;

  // One dictation whose recognised text is `said`; `during` runs while it records.
  void dictate(const std::string& said, bool note = false,
               const std::function<void()>& during = {}) {
    host.whisper->answer(said);
    // A failed ASSERT returns from this helper alone; the calling test carries on with its next
    // line.
    ASSERT_TRUE(start_dictation(host, note));
    // Runs between start and stop, so a test can change the front window or the mode after the
    // start has seen the old one.
    if (during) during();
    // The clip is 0.5 s quiet, 1.0 s tone and 0.5 s quiet, which is the 2 s the clock then moves
    // before the stop.
    host.speak(TestDictationHost::speech_clip(1.0));
    host.advance(2s);
    stop_dictation(host);
    ASSERT_TRUE(host.settle());
  }
  std::string field() { return host.sim.field.text(); }
  // Counts key-down events, so a press and its release count once, over all dictations of the test
  // so far.
  int backspaces() {
    std::vector<KeyEvent> keys = host.sim.keyboard.events();
    return static_cast<int>(std::count_if(keys.begin(), keys.end(), [](const KeyEvent& k) {
      return k.key == vk::kBackspace && k.down;
    }));
  }
  // Matches part of a line, so callers need not know what else the line holds.
  bool logged(const std::string& line) {
    for (const std::string& l : log_.snapshot()) {
      if (l.find(line) != std::string::npos) return true;
    }
    return false;
  }

  TestDictationHost host;
};

// An editing command changes the last paste into the same window within 180 s.
TEST_F(Delivery, AnEditCommandChangesTheLastPasteForThreeMinutes) {
  dictate("Привет дорогой мир");
  ASSERT_EQ(field(), "Привет дорогой мир");
  host.advance(10s);
  dictate("Удали последнее слово");
  EXPECT_EQ(field(), "Привет дорогой");
  // The edit erases the whole paste and puts back the shortened text: 6 + 1 + 7 + 1 + 3 = 18
  // characters.
  EXPECT_EQ(backspaces(), 18);

  host.advance(200s);
  dictate("Удали последнее слово");
  // Still 18: after 200 s the command is no longer an edit, so its own words are pasted straight
  // after the old text.
  EXPECT_EQ(backspaces(), 18);
  EXPECT_EQ(field(), "Привет дорогойУдали последнее слово");
}

TEST_F(Delivery, ASendCommandTypesTheWordIntoAnEmptyFieldAndPressesEnterOtherwise) {
  dictate("Отправь.");
  EXPECT_EQ(field(), "Отправь");
  EXPECT_EQ(host.sim.field.plain_enters(), 0);
  // The same word now meets a field that holds text, so it becomes an Enter and the field stays as
  // it was.
  dictate("Отправь");
  EXPECT_EQ(host.sim.field.plain_enters(), 1);
  EXPECT_EQ(field(), "Отправь");

  host.sim.field.set_text("");
  dictate("Привет отправь");
  EXPECT_EQ(field(), "Привет");
  // Enter has been pressed twice in all: once for the bare command, once for the word ending this
  // sentence.
  EXPECT_EQ(host.sim.field.plain_enters(), 2);
  dictate("Удали последнее слово");  // the sent text is no longer editable
  EXPECT_EQ(backspaces(), 0);
}

TEST_F(Delivery, TranslationReplacesTheTextOrSaysWhyNot) {
  struct Case {
    bool ai;
    bool fails;
    std::string pasted, notice;
  };
  for (const Case& c : {Case{true, false, "Hello", ""}, Case{true, true, "Привет", "offline"},
                        Case{false, false, "Привет", std::string(kTranslateNeedsAiText)}}) {
    // A fresh host for each case keeps the notice list and the history to a single dictation, so
    // both can be compared exactly.
    TestDictationHost h;
    h.set([](Settings& s) { s.translate_always = true; });
    h.ai = c.ai;
    // With AI off this would still answer "Hello", so finding "Привет" in the field shows that the
    // translator's answer was not used.
    h.translator = [&](std::string_view, std::string_view lang) -> Result<std::string> {
      if (c.fails) return err("offline");
      EXPECT_EQ(lang, "en");
      return std::string("Hello");
    };
    h.whisper->answer("Привет");
    ASSERT_TRUE(start_dictation(h, false));
    h.speak(TestDictationHost::speech_clip(1.0));
    stop_dictation(h);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.sim.field.text(), c.pasted);
    EXPECT_EQ(h.log().notices,
              c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
    ASSERT_EQ(h.history().size(), 1u);
    // The history keeps what was pasted, the translation included, not the words as recognised.
    EXPECT_EQ(h.history()[0].text, c.pasted);
  }
}

// Escape or the watchdog while the text is being translated: nothing reaches the window.
TEST_F(Delivery, NothingIsPastedAfterACancelDuringTheAiStep) {
  for (bool by_watchdog : {false, true}) {
    TestDictationHost h;
    h.translator = [](std::string_view, std::string_view) -> Result<std::string> {
      return std::string("Hello");
    };
    // Fake time spent in the AI step. With 10 s, the cancel at 5 s lands in the middle of it; 100
    // s outlasts the watchdog yet ends within the 200 s that settle() allows.
    h.ai_delay = by_watchdog ? 100s : 10s;
    h.whisper->answer("Привет");
    ASSERT_TRUE(start_dictation(h, false));
    h.state().translate_once = true;
    h.speak(TestDictationHost::speech_clip(1.0));
    stop_dictation(h);
    if (!by_watchdog) {
      h.advance(5s);
      cancel_dictation(h);
    }
    // settle() also waits for the controller's threads to end, so the late translation has already
    // come back when the checks below run.
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.sim.field.text(), "");
    EXPECT_TRUE(h.history().empty());
    EXPECT_EQ(h.sim.keyboard.calls(), 0);
    // The watchdog tells the user with one notice; a cancel by the user stays quiet.
    EXPECT_EQ(h.log().notices.size(), by_watchdog ? 1u : 0u);
  }
}

TEST_F(Delivery, ANoteIsSavedAndCopiedEvenInPrivateModeAndNotPasted) {
  host.set([](Settings& s) { s.private_mode = true; });
  dictate("Купить хлеб", true);
  EXPECT_EQ(field(), "");
  EXPECT_EQ(host.sim.clipboard.text(), "Купить хлеб");
  // Private mode does not keep a note out of the history, unlike the voice edit in the next test.
  ASSERT_EQ(host.history().size(), 1u);
  EXPECT_EQ(host.history()[0].source, "note");
  EXPECT_EQ(host.log().notices,
            std::vector<std::string>{"Сохранено в Заметки и скопировано, нажмите Ctrl+V"});
}

TEST_F(Delivery, AVoiceEditRewritesTheSelectionAndInPrivateModeLeavesNoHistory) {
  host.set([](Settings& s) { s.private_mode = true; });
  host.rewriter = [](std::string_view text, std::string_view instruction) -> Result<std::string> {
    EXPECT_EQ(text, "старый текст");
    EXPECT_EQ(instruction, "Сделай вежливо");
    return std::string("Новый текст");
  };
  // With a source text set during the recording, the spoken words become the instruction and the
  // source is what gets rewritten.
  dictate("Сделай вежливо", false,
          [&] { host.state().voice_edit_source.set(std::string("старый текст")); });
  EXPECT_EQ(field(), "Новый текст");
  EXPECT_TRUE(host.history().empty());
  // The result is still held in memory as the last text, although private mode keeps it out of the
  // history.
  EXPECT_EQ(host.state().last_text.get(), "Новый текст");
}

TEST_F(Delivery, ACommandModeUtteranceIsRunNotPasted) {
  dictate("Сделай что-нибудь", false, [&] { host.state().command_mode = true; });
  EXPECT_EQ(field(), "");
  EXPECT_TRUE(host.history().empty());
  EXPECT_EQ(host.log().notices.size(), 1u);
}

TEST_F(Delivery, NothingHeardAPasteThatFailsAndAnUndo) {
  // A bare hesitation sound leaves no text to deliver, so the user is asked to try again.
  dictate("Эээ");
  EXPECT_EQ(host.log().notices, std::vector<std::string>{"Не расслышал. Попробуйте ещё раз"});

  host.sim.clipboard.fail_writes_with("no clipboard");
  dictate("Привет");
  EXPECT_EQ(host.log().notices.back(), "Текст скопирован, нажмите Ctrl+V");
  // One entry: the failed paste kept its text, and the hesitation before it added nothing.
  EXPECT_EQ(host.history().size(), 1u);
  host.sim.clipboard.fail_writes_with("");

  dictate("Отмени");
  std::vector<KeyEvent> keys = host.sim.keyboard.events();
  // Undo is carried out as a key press, so the proof is a Z going down in the key record, not a
  // change in the field.
  EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                          [](const KeyEvent& k) { return k.key == VirtualKey('Z') && k.down; }));
}

// Where nothing can type (no keyboard on this desktop, or one that refuses every key), the text
// waits on the clipboard, with the notice to press Ctrl+V, and stays in the history.
TEST_F(Delivery, WhenNothingCanTypeTheTextWaitsOnTheClipboardWithTheCtrlVNotice) {
  const struct {
    const char* name;
    std::function<void(TestDictationHost&)> desk;
  } cases[] = {
      {"no keyboard", [](TestDictationHost& h) { h.use_keyboard(nullptr); }},
      {"typing refused",
       [](TestDictationHost& h) { h.sim.keyboard.fail_with("typing was not allowed"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDictationHost fresh;
    // Must come before the dictation: use_keyboard() builds a new injector, and a paste goes
    // through the one in place at the time.
    c.desk(fresh);
    ASSERT_TRUE(fresh.dictate("Привет"));
    // Fatal on purpose, since back() on an empty list is undefined.
    ASSERT_FALSE(fresh.log().notices.empty());
    EXPECT_EQ(fresh.log().notices.back(), kPasteFailedText);
    ASSERT_EQ(fresh.history().size(), 1u);
    EXPECT_EQ(fresh.sim.clipboard.text(), fresh.history().front().text);
    EXPECT_EQ(fresh.sim.field.text(), "");
    EXPECT_TRUE(fresh.sim.keyboard.events().empty());
  }
}

TEST_F(Delivery, TheTargetIsTheWindowInFrontAtTheStopUnlessItIsOursOrHasNoTextField) {
  dictate("Один", false, [&] { host.sim.app_windows.set_foreground(kChat); });
  EXPECT_EQ(host.state().target_window.get(), kChat);
  EXPECT_TRUE(logged("target: switched to telegram-desktop"));

  host.sim.app_windows.set_foreground(kEditor);
  // Our own window is in front at the stop, so the target stays the editor that was in front at
  // the start.
  dictate("Два", false, [&] { host.sim.app_windows.set_foreground(kOwnWindow); });
  EXPECT_EQ(host.state().target_window.get(), kEditor);

  host.sim.app_windows.set_foreground(kDesktop);
  dictate("Три");
  // The newest entry is at the front of the history.
  EXPECT_EQ(host.history().front().source, "note");
  EXPECT_TRUE(logged("note: no text field in nautilus"));
}

// Nothing in front at the stop (a click on a bare desktop): the start window gets the text back,
// and with no start window either the text becomes a note on the clipboard, with a notice.
TEST_F(Delivery, WithNothingInFrontTheTextIsNeverLostInSilence) {
  // With this setting off, the note in the second half comes from having no window at all, not
  // from the usual rule for windows without a text field.
  host.set([](Settings& s) { s.notes_when_no_field = false; });
  host.sim.app_windows.set_foreground(kEditor);
  dictate("Один", false, [&] { host.sim.app_windows.set_foreground(kNoWindow); });
  EXPECT_EQ(host.sim.app_windows.foreground_window(), kEditor);
  EXPECT_EQ(field(), "Один");

  host.sim.app_windows.set_foreground(kNoWindow);
  auto paste_keys = [&] {
    std::vector<KeyEvent> keys = host.sim.keyboard.events();
    return std::count_if(keys.begin(), keys.end(),
                         [](const KeyEvent& k) { return k.key == VirtualKey('V') && k.down; });
  };
  // The first dictation may have left V presses in the record, so the count is compared before and
  // after.
  const auto pastes_before = paste_keys();
  dictate("Два");
  EXPECT_EQ(host.history().front().source, "note");
  EXPECT_EQ(host.sim.clipboard.text(), "Два");
  EXPECT_EQ(host.log().notices.back(), kNoteCopiedText);
  EXPECT_EQ(paste_keys(), pastes_before) << "no paste key into nowhere";
  EXPECT_TRUE(logged("note: no text field in no window"));
}

TEST_F(Delivery, TheProgramsRuleFormatsTheTextAndSetsTheLanguage) {
  // "gedit" is the program of the editor window, which the host puts in front. The rule drops the
  // capital and the final period, and its "en" reaches the engine's request.
  host.store().lock()->app_rules.push_back({"gedit", "Editor", true, true, "en", ""});
  dictate("Привет мир.");
  EXPECT_EQ(field(), "привет мир");
  EXPECT_EQ(host.whisper->requests().at(0).language, "en");
}

}  // namespace
}  // namespace morvane
