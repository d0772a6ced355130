#include "dictation/text_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include "dictation/typing.h"
#include "platform/sim/sim_platform.h"
#include "support/eventually.h"
#include "util/log.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using test::eventually;

constexpr WindowHandle kWord = 7, kOther = 9;

// A simulated desktop with a Word window in front and the user's own text on the clipboard.
// Calls run on a thread of their own while the test moves the fake clock from deadline to
// deadline, each step only once every thread of the call and of the injector waits on it.
class Injection : public ::testing::Test {
 protected:
  LogRing log_;
  Injection() {
    sim_.app_windows.set_windows({{kWord, "Report.docx - Word", true, "winword.exe"},
                                  {kOther, "Inbox - Mail", true, "mail.exe"}});
    sim_.app_windows.set_foreground(kWord);
    sim_.clipboard.user_copies("user text");
  }

  // Runs the call to its end, playing `at` (fake milliseconds after the start, action) meanwhile.
  template <class F>
  auto drive(F call, std::vector<std::pair<int, std::function<void()>>> at = {}) {
    using R = decltype(call());
    std::optional<R> result;
    std::atomic<bool> done = false;
    std::thread worker([&] {
      result.emplace(call());
      done = true;
    });
    SteadyTime start = sim_.clock.now();
    while (!done) step_when_all_wait(1, start, at);
    worker.join();
    return *result;
  }

  // Lets pending restores run: moves the clock until no injector thread is left (at most 5 s).
  void settle() {
    SteadyTime start = sim_.clock.now();
    std::vector<std::pair<int, std::function<void()>>> nothing;
    while (injector_.pending_threads() > 0 && sim_.clock.now() - start < 5s) {
      step_when_all_wait(0, start, nothing);
    }
  }

  // Once every thread of the call and of the injector waits on the clock, moves time to the
  // next deadline or to the next scripted action, whichever comes first, and plays the actions
  // that are due.
  void step_when_all_wait(int callers, SteadyTime start,
                          std::vector<std::pair<int, std::function<void()>>>& at) {
    if (sim_.clock.waiting() < callers + injector_.pending_threads()) {
      std::this_thread::yield();
      return;
    }
    SteadyTime limit = SteadyTime::max();
    for (auto& [ms, action] : at) {
      if (action) limit = std::min(limit, start + Millis(ms));
    }
    if (!sim_.clock.advance_to_next_deadline(limit)) std::this_thread::yield();
    for (auto& [ms, action] : at) {
      if (action && sim_.clock.now() - start >= Millis(ms)) std::exchange(action, nullptr)();
    }
  }

  int ms_since(SteadyTime start, SteadyTime t) const {
    return static_cast<int>(std::chrono::duration_cast<Millis>(t - start).count());
  }

  bool logged(std::string_view text) const { return logged(log_, text); }
  static bool logged(const LogRing& ring, std::string_view text) {
    for (const std::string& line : ring.snapshot()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  PasteOutcome paste(std::string text, bool give_back = true) {
    Result<PasteOutcome> r = drive([&] { return injector_.paste_text(text, give_back); });
    EXPECT_TRUE(r) << r.error();
    return r ? *r : PasteOutcome::NotApplied;
  }

  sim::SimPlatform sim_;
  TextInjector injector_{
      injection_desk(sim_.platform(), [this] { return sim_.field.last_user_input(); })};
};

TEST_F(Injection, VerifiedPasteGivesTheClipboardBack300MsLater) {
  // The field reads back lower-cased and without punctuation.
  sim_.field.set_behaviour({.reads_as = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (std::isalpha(static_cast<unsigned char>(c)) || c == ' ') out += std::tolower(c);
    }
    return out;
  }});
  SteadyTime start = sim_.clock.now();
  EXPECT_EQ(paste("Hello, world!"), PasteOutcome::Verified);
  EXPECT_TRUE(logged("paste: verified (attempt 1, 0.1 s, winword.exe)"));
  // Each step before the paste key is timed in the log; on the simulated desktop only the
  // fixed pause takes time.
  EXPECT_TRUE(
      logged("paste: steps clipboard=0.0 modifiers=0.0 window=0.0 read=0.0 pause=30.0 "
             "keys=0.0 ms"));
  EXPECT_EQ(injector_.verified_apps(), std::vector<std::string>{"winword.exe"});
  settle();
  std::vector<sim::SimClipboard::Change> c = sim_.clipboard.changes();
  ASSERT_EQ(c.size(), 3u);  // the user's copy, the paste text, the user's text again
  EXPECT_EQ(c[1].text, "Hello, world!");
  EXPECT_EQ(c[2].text, "user text");
  EXPECT_EQ(ms_since(start, c[2].at), 30 + 100 + 300);
  EXPECT_TRUE(logged("paste: clipboard restored (verified)"));
}

// Which keys reach a field that takes some of them, and on which attempt the text shows.
TEST_F(Injection, RetriesWithShiftInsertThenTypes) {
  struct Case {
    sim::FieldBehaviour field;
    PasteOutcome outcome;
    std::string log;
    int restores;
    std::string field_text;
  } cases[] = {
      {{}, PasteOutcome::Verified, "verified (attempt 1", 1, "Привет,\r\nмир 😀"},
      {{.takes_ctrl_v = false},
       PasteOutcome::Verified,
       "verified (attempt 2",
       1,
       "Привет,\r\nмир 😀"},
      {{.takes_ctrl_v = false, .takes_shift_insert = false},
       PasteOutcome::Verified,
       "verified (attempt 3",
       1,
       "Привет,\nмир 😀"},
      {{.takes_ctrl_v = false, .takes_shift_insert = false, .takes_typing = false},
       PasteOutcome::NotApplied,
       "paste: NOT applied after typing (winword.exe)",
       0,
       ""},
      {{.paste_delay = 250ms},
       PasteOutcome::Verified,
       "verified (attempt 1, 0.3 s",
       1,
       "Привет,\r\nмир 😀"},
  };
  for (const Case& c : cases) {
    sim::SimPlatform& sim = sim_;
    sim.field.set_text("");
    sim.field.set_behaviour(c.field);
    LogRing ring;  // this case's lines only
    size_t before = sim.clipboard.changes().size();
    EXPECT_EQ(paste("Привет,\r\nмир 😀"), c.outcome) << c.log;
    settle();
    EXPECT_TRUE(logged(ring, c.log)) << c.log;
    EXPECT_EQ(sim.clipboard.changes().size() - before, 1u + c.restores) << c.log;
    EXPECT_EQ(sim.field.text(), c.field_text) << c.log;
  }
}

// The field's text read ahead (from the dictation's stop) stands in for the read before the paste
// key: an answer in time is used as it is; a late one does not hold the paste past its 50 ms
// limit, and the text still arrives, unverified.
TEST_F(Injection, ReadAheadAnsweringLateDoesNotHoldThePaste) {
  struct Case {
    Millis read_delay;
    PasteOutcome outcome;
    int key_at_ms;  // when the paste key went out, from the paste's start
  } cases[] = {
      {0ms, PasteOutcome::Verified, 30},
      // As into a field that cannot be read, in a program where the first case verified.
      {500ms, PasteOutcome::FieldNotVisible, 50 + 30},
  };
  std::optional<SteadyTime> key_at;  // of the case's paste key
  sim_.keyboard.set_listener([&](const KeyEvent& e) {
    if (!key_at && e.key == 'V') key_at = sim_.clock.now();
    sim_.input_hooks.echo(e);
    sim_.field.on_key(e);
  });
  for (const Case& c : cases) {
    sim_.field.set_text("");
    sim_.field.set_behaviour({.read_delay = c.read_delay});
    key_at.reset();
    LogRing ring;
    std::shared_ptr<const FieldRead> ahead = injector_.read_field();
    if (c.read_delay == 0ms) {
      ASSERT_TRUE(eventually([&] { return ahead->done.load(); }));
    }
    SteadyTime start = sim_.clock.now();
    Result<PasteOutcome> r = drive([&] { return injector_.paste_text("late text", false, ahead); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.outcome);
    ASSERT_TRUE(key_at);
    EXPECT_EQ(ms_since(start, *key_at), c.key_at_ms);
    EXPECT_EQ(sim_.field.text(), "late text");
    EXPECT_EQ(logged(ring, "paste: the field was not read in time"), c.read_delay > 0ms);
    settle();
  }
}

// A read ahead that no longer tells the field's text before the paste is not used: keys sent by
// the program or the user since it started, or another window in front when it started. Used,
// its empty text would pass a field that already held the text for a landed paste; read anew, the
// unchanged field gets the retries and the text is typed.
TEST_F(Injection, StaleReadAheadIsReadAgain) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;  // puts "hello" in the field after the read
  } cases[] = {
      {"program's keys", [&] { EXPECT_TRUE(drive([&] { return injector_.type_text("hello"); })); }},
      {"user's keys",
       [&] {
         sim_.clock.advance(10ms);
         sim_.field.user_acts("hello");
       }},
      {"other window",
       [&] {
         sim_.field.set_text("hello");
         sim_.app_windows.set_foreground(kWord);
       }},
  };
  for (const Case& c : cases) {
    sim_.app_windows.set_foreground(std::string(c.name) == "other window" ? kOther : kWord);
    sim_.field.set_text("");
    sim_.field.set_behaviour({.takes_ctrl_v = false, .takes_shift_insert = false});
    LogRing ring;
    std::shared_ptr<const FieldRead> ahead = injector_.read_field();
    ASSERT_TRUE(eventually([&] { return ahead->done.load(); })) << c.name;
    c.meanwhile();
    Result<PasteOutcome> r = drive([&] { return injector_.paste_text("hello", false, ahead); });
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, PasteOutcome::Verified) << c.name;
    EXPECT_TRUE(logged(ring, "verified (attempt 3")) << c.name;
    EXPECT_EQ(sim_.field.text(), "hellohello") << c.name;
    settle();
  }
}

// A terminal gets one attempt: its own clipboard key, or (without one) the text typed on one
// line, since a typed line break would run a command. Ctrl+V alone, a "next key literally" key
// there, and the Shift+Insert retry are never sent.
TEST_F(Injection, TerminalsGetTheirOwnKeyOrTheTextTypedOnOneLine) {
  constexpr WindowHandle kTerminal = 21;
  struct Case {
    std::string exe;
    bool readable;
    PasteOutcome outcome;
    std::string field_text;
    bool clipboard_key;
  } cases[] = {
      {"kitty", true, PasteOutcome::Verified, "Привет,\r\nмир 😀", true},
      {"xterm", false, PasteOutcome::Unverifiable, "Привет, мир 😀", false},
      {"xterm", true, PasteOutcome::Verified, "Привет, мир 😀", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    sim_.app_windows.set_windows({{kTerminal, "~ - Terminal", true, c.exe}});
    sim_.app_windows.set_foreground(kTerminal);
    sim_.field.set_text("");
    sim_.field.set_behaviour({.readable = c.readable});
    const size_t keys_before = sim_.keyboard.events().size();
    EXPECT_EQ(paste("Привет,\r\nмир 😀"), c.outcome);
    settle();
    EXPECT_EQ(sim_.field.text(), c.field_text);
    std::vector<KeyEvent> keys = sim_.keyboard.events();
    keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keys_before));
    auto down = [&](VirtualKey k) {
      return std::count_if(keys.begin(), keys.end(),
                           [k](const KeyEvent& e) { return e.key == k && e.down; });
    };
    EXPECT_EQ(down(VirtualKey('V')), c.clipboard_key ? 1 : 0);
    EXPECT_EQ(down(vk::kShift), c.clipboard_key ? 1 : 0);
    EXPECT_EQ(down(vk::kInsert), 0);
  }
}

TEST_F(Injection, ShiftInsertComes400MsAfterThePasteAndTypingAfterAFurther700) {
  sim_.field.set_behaviour({.takes_ctrl_v = false, .takes_shift_insert = false});
  std::vector<std::pair<SteadyTime, KeyEvent>> seen;
  sim_.keyboard.set_listener([&](const KeyEvent& e) {
    sim_.field.on_key(e);
    seen.push_back({sim_.clock.now(), e});
  });
  SteadyTime start = sim_.clock.now();
  EXPECT_EQ(paste("ab"), PasteOutcome::Verified);
  ASSERT_EQ(seen.size(), 4u + 4u + 4u);  // Ctrl+V, Shift+Insert, a and b down and up
  EXPECT_EQ(seen[1].second, (KeyEvent{'V', true}));
  EXPECT_EQ(ms_since(start, seen[0].first), 30);
  EXPECT_EQ(seen[5].second, (KeyEvent{vk::kInsert, true}));
  EXPECT_EQ(ms_since(start, seen[4].first), 30 + 400);
  EXPECT_EQ(seen[8].second.text, U'a');
  EXPECT_EQ(seen[8].second.tag, kOwnInputTag);
  EXPECT_EQ(ms_since(start, seen[8].first), 30 + 400 + 700);
}

TEST_F(Injection, TwoPastesInARowRestoreOnceWithTheUsersText) {
  EXPECT_EQ(paste("first"), PasteOutcome::Verified);
  EXPECT_EQ(paste("second"), PasteOutcome::Verified);
  settle();
  std::vector<sim::SimClipboard::Change> c = sim_.clipboard.changes();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[3].text, "user text");
}

TEST_F(Injection, UnreadableFieldIsRestoredAfter2sUnlessPastesWereVerifiedThere) {
  sim_.field.set_behaviour({.read_only = true});
  SteadyTime start = sim_.clock.now();
  EXPECT_EQ(paste("text"), PasteOutcome::Unverifiable);
  EXPECT_TRUE(logged("paste: unverifiable (winword.exe)"));
  settle();
  std::vector<sim::SimClipboard::Change> c = sim_.clipboard.changes();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[2].text, "user text");
  EXPECT_EQ(ms_since(start, c[2].at), 30 + 2000);

  sim_.field.set_behaviour({});
  EXPECT_EQ(paste("seen"), PasteOutcome::Verified);
  settle();
  sim_.field.set_behaviour({.readable = false});
  EXPECT_EQ(paste("blind"), PasteOutcome::FieldNotVisible);
  settle();
  EXPECT_TRUE(logged("paste: field not visible in winword.exe, text kept in clipboard"));
  EXPECT_EQ(sim_.clipboard.text(), "blind");
}

TEST_F(Injection, UserInputOrAnotherWindowEndsThePasteWithoutRetry) {
  sim_.field.set_behaviour({.takes_ctrl_v = false});
  Result<PasteOutcome> acted = drive([&] { return injector_.paste_text("text", true); },
                                     {{180, [&] { sim_.field.user_acts("q"); }}});
  EXPECT_EQ(*acted, PasteOutcome::UserActed);
  EXPECT_FALSE(paste_landed(*acted));
  Result<PasteOutcome> moved = drive([&] { return injector_.paste_text("text", true); },
                                     {{100, [&] { sim_.app_windows.set_foreground(kOther); }}});
  EXPECT_EQ(*moved, PasteOutcome::WindowChanged);
  settle();
  EXPECT_EQ(sim_.keyboard.events().size(), 8u);  // two Ctrl+V, no Shift+Insert
  EXPECT_EQ(sim_.clipboard.text(), "text");
  EXPECT_TRUE(logged("paste: NOT applied — window changed, text kept in clipboard"));
}

TEST_F(Injection, ClipboardChangedByOthersAfterAttemptOneTypesAtOnce) {
  sim_.field.set_behaviour({.takes_ctrl_v = false});
  EXPECT_EQ(drive([&] { return *injector_.paste_text("typed", true); },
                  {{200, [&] { sim_.clipboard.user_copies("new copy"); }}}),
            PasteOutcome::Verified);
  EXPECT_TRUE(logged("paste: NOT applied twice — typing (winword.exe)"));
  settle();
  EXPECT_EQ(sim_.clipboard.text(), "new copy");  // not overwritten by a restore
}

TEST_F(Injection, ClipboardAndKeyFailuresAreErrors) {
  sim_.clipboard.fail_writes_with("clipboard busy");
  Result<PasteOutcome> r = drive([&] { return injector_.paste_text("x", true); });
  EXPECT_EQ(r.error(), "clipboard busy");
  sim_.clipboard.fail_writes_with("");
  sim_.keyboard.fail_with("no keyboard");
  r = drive([&] { return injector_.paste_text("x", true); });
  EXPECT_EQ(r.error(), "no keyboard");
}

TEST_F(Injection, CopySelectionGivesBackOnlyAChangedClipboard) {
  sim_.clipboard.user_copies(std::nullopt);  // an image: no text
  sim_.field.set_selection("chosen");
  EXPECT_EQ(*drive([&] { return injector_.copy_selection(); }), "chosen");
  EXPECT_EQ(sim_.clipboard.changes().back().text, std::nullopt);  // emptied again

  sim_.clipboard.user_copies("keep me");
  sim_.field.set_selection("");
  size_t before = sim_.clipboard.changes().size();
  SteadyTime start = sim_.clock.now();
  EXPECT_EQ(*drive([&] { return injector_.copy_selection(); }), "");
  EXPECT_EQ(ms_since(start, sim_.clock.now()), 600);
  EXPECT_EQ(sim_.clipboard.changes().size(), before);  // never touched
}

TEST_F(Injection, ModifiersHeldDelayKeysUpTo1500Ms) {
  sim_.keyboard.set_modifiers_down(true);
  SteadyTime start = sim_.clock.now();
  EXPECT_TRUE(drive([&] { return injector_.press_enter(); }));
  EXPECT_EQ(ms_since(start, sim_.clock.now()), 1500);
  sim_.keyboard.set_modifiers_down(false);
  EXPECT_TRUE(drive([&] { return injector_.press_backspace(2); }));
  EXPECT_EQ(sim_.keyboard.events().size(), 2u + 4u);
}

TEST_F(Injection, BringsAWindowToTheFrontOrSaysItDidNot) {
  sim_.app_windows.set_foreground(kOther);
  EXPECT_TRUE(drive([&] { return injector_.bring_window_to_front(kWord); }));
  sim_.app_windows.refuse_activation(kOther);
  SteadyTime start = sim_.clock.now();
  EXPECT_FALSE(drive([&] { return injector_.bring_window_to_front(kOther); }));
  EXPECT_EQ(ms_since(start, sim_.clock.now()), 750);
}

TEST_F(Injection, FocusedFieldEmptiness) {
  sim_.field.set_text(" \n");
  EXPECT_EQ(injector_.focused_field_empty(), FieldState::Empty);
  sim_.field.set_text("a");
  EXPECT_EQ(injector_.focused_field_empty(), FieldState::HasText);
  sim_.field.set_behaviour({.read_only = true});
  EXPECT_EQ(injector_.focused_field_empty(), FieldState::Unreadable);
}

TEST(TypingEvents, LineBreaksAndCharactersAboveTheBmp) {
  auto chars = [](std::string_view text) {
    std::u32string out;
    for (const KeyEvent& e : typing_events(text)) {
      EXPECT_EQ(e.tag, kOwnInputTag);
      if (e.text != 0 && e.down) out.push_back(e.text);
      if (e.key == vk::kEnter && e.down) out.push_back(U'⏎');
    }
    return out;
  };
  EXPECT_EQ(chars("a\r\nb"), U"a⏎b");
  EXPECT_EQ(chars("a\rb\n"), U"a⏎b⏎");  // a lone CR is a line break too
  EXPECT_EQ(chars("😀"), U"😀");
  EXPECT_EQ(typing_events("😀").size(), 2u);
  std::vector<KeyEvent> enter = typing_events("\n");
  ASSERT_EQ(enter.size(), 4u);
  EXPECT_EQ(enter[0].key, vk::kShift);
  EXPECT_EQ(enter[1].key, vk::kEnter);
}

TEST(FieldShowsPaste, HeadOrTailOfLettersAndDigits) {
  struct Case {
    std::string_view field, pasted;
    bool shown;
  } cases[] = {
      {"hello world", "Hello, world!", true},
      {"x abcdefghijklmnop", "abcdefghijklmnopqrstuvwxyz0123456789ABCD", true},  // head
      {"x 6789abcd", "abcdefghijklmnopqrstuvwxyz0123456789ABCD", false},
      {"w456789abcd", "abcdefghijklmnopqrstuvwxyz0123456789ABCD", false},
      {"xyz0123456789abcd!", "abcdefghijklmnopqrstuvwxyz0123456789ABCD", true},  // tail
      {"anything", "?!…", true},
      {"Привет мир", "привет, МИР", true},
      {"other", "hello", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_shows_paste(c.field, c.pasted), c.shown) << c.field << " / " << c.pasted;
  }
}

}  // namespace
}  // namespace morvane
