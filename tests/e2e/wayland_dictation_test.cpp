// A dictation in a Wayland session: a headless sway without XWayland (so the program has no X
// display at all), a Wayland-native GTK text window, a private PulseAudio server and the
// program with the tiny GigaAM model. "morvane --toggle" starts and stops the dictation, as a
// desktop's own shortcut would; the words must arrive in the field through the compositor's
// virtual keyboard and data-control clipboard.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "e2e/dictation_desk.h"
#include "support/eventually.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

TEST(WaylandDictation, ASecondStartWithToggleDictatesIntoAWaylandProgram) {
  DictationDesk desk(DeskSession::Wayland);
  ASSERT_TRUE(desk.error().empty()) << desk.error();
  const std::string started = desk.start_program();
  ASSERT_TRUE(started.empty()) << started;
  const std::string opened = desk.open_text_window();
  ASSERT_TRUE(opened.empty()) << opened << "\n" << desk.program_log();
  const std::vector<float> samples = spoken_samples();
  const std::string words = desk.expected_words(samples);
  ASSERT_TRUE(words.starts_with("w")) << words;

  ASSERT_TRUE(desk.second_start("--toggle"));
  ASSERT_TRUE(eventually([&] { return desk.recording(); }))
      << "--toggle did not open the microphone\n"
      << desk.program_log();
  EXPECT_TRUE(desk.pulse().feed_microphone(to_pcm(samples)));
  std::this_thread::sleep_for(800ms);  // the words reach the recording in real time
  ASSERT_TRUE(desk.second_start("--toggle"));

  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  EXPECT_TRUE(eventually([&] { return lower(desk.field()) == words; }))
      << "field: '" << desk.field() << "', words: '" << words << "'\n"
      << desk.program_log();
  EXPECT_NE(desk.program_log().find("typing through the compositor's virtual keyboard"),
            std::string::npos)
      << desk.program_log();
}

}  // namespace
}  // namespace morvane::test
