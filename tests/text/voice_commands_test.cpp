/*
 * Runs spoken commands against a simulated platform and compares both the reply and the side
 * effects: addresses opened, keys sent, windows closed and applications started. The parameterized
 * suites feed tables of cases through one test body, which runs the command to its end before it
 * reads the recorded calls. Further tests cover the interface language, a failing keyboard and the
 * two text helpers for search queries and command remainders.
 */
#include "text/voice_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "util/i18n.h"
#include "util/unicode.h"

namespace morvane {
namespace {

using sim::OpenCall;
using sim::OpenKind;

// Builds the events expected for a shortcut: modifiers go down in the given order, the key is
// pressed and released, and the modifiers come up in reverse. For left Win, Shift and S that gives
// Win down, Shift down, S down, S up, Shift up, Win up. The comparison is exact, so the order
// matters.
std::vector<KeyEvent> chord(std::vector<VirtualKey> modifiers, VirtualKey key) {
  std::vector<KeyEvent> events;
  for (VirtualKey m : modifiers) events.push_back({m, true});
  events.push_back({key, true});
  events.push_back({key, false});
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) events.push_back({*m, false});
  return events;
}

// Builds full presses, each released before the next: 5 times gives 10 events, not one long hold.
std::vector<KeyEvent> repeated(VirtualKey key, int times) {
  std::vector<KeyEvent> events;
  for (int i = 0; i < times; ++i) events.push_back({key, true}), events.push_back({key, false});
  return events;
}

class VoiceCommands : public ::testing::Test {
 protected:
  VoiceCommands() : platform_(sim_.platform()) {
    // Windows 1, 2, 7 and 8 share the program mousepad, yet closing "блокнот" is expected to close
    // only 1 and 2: 7 has its flag set to false and 8 has no title. Window 9 has a title but no
    // program, for the case that closes a single window.
    sim_.app_windows.set_windows({
        {1, "Отчёт.txt - Блокнот", true, "mousepad"},
        {2, "Заметки - Блокнот", true, "mousepad"},
        {3, "Калькулятор", true, "gnome-calculator"},
        {4, "Параметры", true, "gnome-control-center"},
        {6, "Morvane", true, "morvane"},
        {7, "Скрытое - Блокнот", false, "mousepad"},
        {8, "", true, "mousepad"},
        {9, "Безымянный", true, ""},
    });
    // Mousepad's entry holds the word "блокнот" nowhere, so the case that opens it by that word
    // can't pass on a comparison of names alone. Evince is the opposite: it is found by its
    // Russian name.
    sim_.installed_apps.set_apps({
        {"org.xfce.mousepad.desktop", "Mousepad", {"Mousepad"}, {"Utility", "TextEditor"}},
        {"org.gnome.Calculator.desktop", "Calculator", {"Калькулятор"}, {"Utility", "Calculator"}},
        {"org.gnome.Settings.desktop", "Settings", {"Параметры"}, {"GNOME", "Settings"}},
        {"org.gnome.Evince.desktop", "Document Viewer", {"Просмотр документов"}, {"Office"}},
    });
  }

  // Runs the command on its own thread; a keyboard shortcut first waits 150 ms on the clock,
  // which the test lets pass after checking that nothing was sent before.
  std::string run(const std::string& utterance) {
    // The launch policy must be async. A deferred task would report neither ready nor timeout, so
    // the loop below would never end. Capturing by reference is fine because get() is reached
    // before this function returns.
    auto reply =
        std::async(std::launch::async, [&] { return run_voice_command(platform_, utterance); });
    while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      // Commands that send no shortcut may finish without touching the clock, so time moves only
      // when some thread is waiting on it. Advancing it blindly could let the pause pass before
      // the check on the keys.
      if (sim_.clock.waiting() > 0) {
        EXPECT_TRUE(sim_.keyboard.events().empty()) << "keys sent before the pause";
        sim_.clock.advance(std::chrono::milliseconds(150));
      }
    }
    return reply.get();
  }

  // Returns the opened addresses in call order and fails the test if something other than a URL
  // was opened.
  std::vector<std::string> opened() const {
    std::vector<std::string> urls;
    for (const OpenCall& call : sim_.opener.calls()) {
      EXPECT_EQ(call.kind, OpenKind::Url);
      urls.push_back(call.target);
    }
    return urls;
  }

  // Must stay declared before platform_, which the constructor fills from sim_.platform(); members
  // are initialized in order of declaration.
  sim::SimPlatform sim_;
  Platform platform_;
};

// Lists left out of a case are empty and are still compared, so each case also asserts what must
// not happen: a search that sent a key or closed a window would fail.
struct Case {
  const char* utterance;
  const char* reply;
  std::vector<std::string> opened = {};
  std::vector<KeyEvent> keys = {};
  std::vector<uint64_t> closed = {};
  std::vector<std::string> started = {};  // installed applications, by entry id
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Failures then name the utterance instead of dumping the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.utterance;
}

// The parameter interface is added here rather than in VoiceCommands, so that the plain TEST_F
// tests can use the same fixture.
class VoiceCommandCases : public VoiceCommands, public ::testing::WithParamInterface<Case> {};

TEST_P(VoiceCommandCases, RepliesAndActs) {
  const Case& c = GetParam();
  // Has to come first: the records below are complete only once run() has collected the reply from
  // its thread.
  EXPECT_EQ(run(c.utterance), c.reply);
  EXPECT_EQ(opened(), c.opened);
  EXPECT_EQ(sim_.keyboard.events(), c.keys);
  EXPECT_EQ(sim_.app_windows.closed(), c.closed);
  EXPECT_EQ(sim_.installed_apps.started(), c.started);
}

// "котиков" as percent-encoded UTF-8: seven letters of two bytes each, hence 14 escapes.
const char kKotikov[] = "%D0%BA%D0%BE%D1%82%D0%B8%D0%BA%D0%BE%D0%B2";

// Without a named site the search goes to Google and "for" stays in the query. The reply shows the
// cleaned query, with ё turned into е and the final "?" gone, while the address holds its encoded
// form: "a+b=c" becomes "a%2Bb%3Dc".
INSTANTIATE_TEST_SUITE_P(
    Searches, VoiceCommandCases,
    ::testing::Values(Case{"Найди на ютубе котиков.",
                           "Ищу на YouTube: котиков",
                           {std::string("https://www.youtube.com/results?search_query=") +
                            kKotikov}},
                      Case{"search on youtube for Funny Cats",
                           "Ищу на YouTube: Funny Cats",
                           {"https://www.youtube.com/results?search_query=Funny+Cats"}},
                      Case{"найди", "Что искать?"}, Case{"найди на ютубе", "Что искать?"},
                      Case{"search for cats",
                           "Ищу в Google: for cats",
                           {"https://www.google.com/search?q=for+cats"}},
                      Case{"Загугли ёжик-2 & co",
                           "Ищу в Google: ежик-2 & co",
                           {"https://www.google.com/search?q=%D0%B5%D0%B6%D0%B8%D0%BA-2+%26+co"}},
                      Case{"поищи в интернете: a+b=c?",
                           "Ищу в Google: a+b=c",
                           {"https://www.google.com/search?q=a%2Bb%3Dc"}}));

// The spoken "dot" and "точка" become "." and the spaces around them vanish, so "Example dot com"
// gives example.com in lower case.
INSTANTIATE_TEST_SUITE_P(
    Sites, VoiceCommandCases,
    ::testing::Values(
        Case{"open site Example dot com", "Открываю example.com", {"https://example.com"}},
        Case{"Зайди на my-site точка co точка uk",
             "Открываю my-site.co.uk",
             {"https://my-site.co.uk"}},
        // Cyrillic is no domain: the open-application test gets the whole rest.
        Case{"Открой сайт пример точка ру", "Не нашёл приложение «сайт пример точка ру»"},
        // Nothing but letters, digits, "-" and "." reaches the address.
        Case{"open evil.com/path?x", "Не нашёл приложение «evil.com/path?x»"}));

// Fixed commands must match the whole phrase, so "громче пожалуйста" is refused, though case and
// end punctuation are ignored. They also win over opening and closing applications: "включи
// музыку" presses a media key, while "включи блокнот" starts a program.
INSTANTIATE_TEST_SUITE_P(
    Keys, VoiceCommandCases,
    ::testing::Values(
        Case{"Громче!", "Громче", {}, repeated(vk::kVolumeUp, 5)},
        Case{"потише", "Тише", {}, repeated(vk::kVolumeDown, 5)},
        Case{"включи звук", "Звук переключён", {}, repeated(vk::kVolumeMute, 1)},
        Case{"включи музыку", "Пауза / воспроизведение", {}, repeated(vk::kMediaPlayPause, 1)},
        Case{"Next", "Следующий трек", {}, repeated(vk::kMediaNextTrack, 1)},
        Case{"предыдущий трек", "Предыдущий трек", {}, repeated(vk::kMediaPrevTrack, 1)},
        Case{"Выдели всё.", "Выделил всё", {}, chord({vk::kControl}, 'A')},
        Case{"Открой новую вкладку", "Новая вкладка", {}, chord({vk::kControl}, 'T')},
        Case{"закрой вкладку", "Вкладка закрыта", {}, chord({vk::kControl}, 'W')},
        Case{"скриншот", "Выберите область", {}, chord({vk::kLeftWin, vk::kShift}, 'S')},
        Case{"громче пожалуйста", "Не понял команду: «громче пожалуйста»"}));

// A bare "открой" is not understood, but "открой приложение :" is a command whose rest trims to
// nothing, so it asks what to open. "закрой" and "закрой :" differ in the same way.
INSTANTIATE_TEST_SUITE_P(
    Applications, VoiceCommandCases,
    ::testing::Values(
        Case{"включи блокнот",
             "Открываю Текстовый редактор",
             {},
             {},
             {},
             {"org.xfce.mousepad.desktop"}},
        Case{"Запусти программу калькулятор",
             "Открываю Калькулятор",
             {},
             {},
             {},
             {"org.gnome.Calculator.desktop"}},
        Case{
            "switch to settings", "Открываю Параметры", {}, {}, {}, {"org.gnome.Settings.desktop"}},
        // An installed application by its name in Russian; a standard one with none installed.
        Case{"открой просмотр документов",
             "Открываю Document Viewer",
             {},
             {},
             {},
             {"org.gnome.Evince.desktop"}},
        Case{"открой проводник", "Не нашёл приложение «проводник»"},
        Case{"открой приложение :", "Что открыть?"}, Case{"закрой :", "Что закрыть?"},
        Case{"открой", "Не понял команду: «открой»"}, Case{"закрой", "Не понял команду: «закрой»"},
        Case{"!?.", "Не понял команду: «»"},
        Case{"открой фотошоп", "Не нашёл приложение «фотошоп»"},
        // A program closes with all its listed windows; one whose program is unknown alone.
        Case{"Закрой блокнот", "Закрываю Блокнот", {}, {}, {1, 2}},
        Case{"close calculator", "Закрываю Калькулятор", {}, {}, {3}},
        Case{"закрой безымянный", "Закрываю Безымянный", {}, {}, {9}},
        Case{"закрой фотошоп", "Не нашёл открытое приложение «фотошоп»"}));

TEST_F(VoiceCommands, RepliesInTheInterfaceLanguage) {
  const InterfaceLanguage english("en");
  EXPECT_EQ(run("открой калькулятор"), "Opening Calculator");
  // Only the wording around the query follows the interface language; the searched words stay as
  // spoken.
  EXPECT_EQ(run("найди котиков"), "Searching Google: котиков");
  EXPECT_EQ(run("громче"), "Громче");  // fixed replies are translated where they are shown
}

// The reply is the same whether or not the keys went out, so it can't serve as proof that they
// did.
TEST_F(VoiceCommands, KeysAreNotSentWithoutAKeyboard) {
  sim_.keyboard.fail_with("no keyboard");
  EXPECT_EQ(run("copy"), "Скопировано");
  EXPECT_TRUE(sim_.keyboard.events().empty());
}

// A space becomes "+", which is why a real plus sign has to be escaped as %2B. Other characters
// are encoded byte by byte, so "ё" gives two escapes.
TEST(PercentEncodeSearch, KeepsUnreservedAndEncodesEveryOtherByte) {
  EXPECT_EQ(percent_encode_search("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(percent_encode_search("a b"), "a+b");
  EXPECT_EQ(percent_encode_search("&=?#/+%"), "%26%3D%3F%23%2F%2B%25");
  EXPECT_EQ(percent_encode_search("ё"), "%D1%91");
}

// The command is matched on the lower-cased text and the rest is cut from the original at the same
// offset, with its edges trimmed. nullopt means the command did not match; an empty string means
// it matched with nothing after it.
TEST(TextAfterCommand, KeepsTheSpokenCaseOnlyWhereTheCutIsTheSame) {
  const Regex command = compile_command_regex("^open\\s+");
  EXPECT_EQ(text_after_command("Open My App, ", "open my app, ", command), "My App");
  EXPECT_EQ(text_after_command("close it", "close it", command), std::nullopt);
  EXPECT_EQ(text_after_command("open :", "open :", command), "");
  // "Ω" shrinks and "İ" grows when lower-cased: equal lengths, yet the cut in the original
  // would fall inside "Ω". The lower-cased rest is used instead.
  const Regex omega = compile_command_regex("^ω");
  // Both strings are 8 bytes long, 3+2+1+2 against 2+2+1+3, so comparing lengths would not reveal
  // the shift. The match ends at byte 2, inside the three-byte sign of the original.
  EXPECT_EQ(text_after_command("\u2126ab \u0130", to_lower("\u2126ab \u0130"), omega),
            to_lower("ab \u0130"));
}

}  // namespace
}  // namespace morvane
