// One dictation end to end on a real desktop the test starts itself: Xvfb with a window manager
// and a session bus, a private PulseAudio server whose default input is a pipe the test feeds,
// a GTK text window, and the program with the tiny GigaAM model in a fresh data folder. The
// Ctrl+Win chord is held with XTest while a tone the model knows plays into the microphone; after
// the release the recognised words must be in the text field and in "history.json". Everything
// started is stopped at the end, also after a failure; when something cannot start, the test
// fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/dictation_desk.h"
#include "support/eventually.h"
#include "support/processes.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string lower_ascii(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class DictationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(desk_.error().empty()) << desk_.error(); }

  void start_program() {
    const std::string error = desk_.start_program();
    ASSERT_TRUE(error.empty()) << error;
  }
  void open_text_window() {
    const std::string error = desk_.open_text_window();
    ASSERT_TRUE(error.empty()) << error;
  }
  // Holds the chord well over the push-to-talk limit while `speak` plays the words.
  bool dictate(const std::function<void()>& speak) { return desk_.dictate(speak, 800ms); }

  DictationDesk desk_;
};

TEST_F(DictationEndToEnd, TheHeldChordDictatesIntoTheFieldAndTheHistory) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_text_window());
  const std::vector<float> samples = spoken_samples();
  const std::string words = desk_.expected_words(samples);
  ASSERT_TRUE(words.starts_with("w")) << words;

  ASSERT_TRUE(dictate([&] { EXPECT_TRUE(desk_.pulse().feed_microphone(to_pcm(samples))); }))
      << "the chord did not open the microphone\n"
      << desk_.program_log();

  // The text chain starts the sentence with a capital; the field held nothing before.
  EXPECT_TRUE(eventually([&] { return lower_ascii(desk_.field()) == words; }))
      << "field: '" << desk_.field() << "', words: '" << words << "'\n"
      << desk_.program_log();
  const std::string entry = "\"text\":\"" + desk_.field() + "\"";
  EXPECT_TRUE(eventually([&] { return desk_.history().find(entry) != std::string::npos; }))
      << desk_.history();
}

// A desktop's own keyboard shortcut runs "morvane --toggle": the second start hands the option
// to the running copy, which starts the dictation, and the next one stops it.
TEST_F(DictationEndToEnd, ASecondStartWithToggleStartsAndStopsADictation) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_text_window());
  const std::vector<float> samples = spoken_samples();
  const std::string words = desk_.expected_words(samples);
  ASSERT_TRUE(words.starts_with("w")) << words;
  auto toggle = [&] {
    EXPECT_TRUE(desk_.second_start("--toggle")) << "the second start did not end with 0";
  };

  toggle();
  ASSERT_TRUE(eventually([&] { return desk_.recording(); }))
      << "--toggle did not open the microphone\n"
      << desk_.program_log();
  EXPECT_TRUE(desk_.pulse().feed_microphone(to_pcm(samples)));
  std::this_thread::sleep_for(800ms);  // the words reach the recording in real time
  toggle();
  EXPECT_TRUE(eventually([&] { return lower_ascii(desk_.field()) == words; }))
      << "field: '" << desk_.field() << "', words: '" << words << "'\n"
      << desk_.program_log();
  EXPECT_FALSE(desk_.recording());
}

// A virtual microphone (a remap of the default output's monitor, as noise-suppression programs
// make one) fed by a program that plays the words into that output in real time.
TEST_F(DictationEndToEnd, AVirtualMicrophoneOnTheOutputDictatesIntoTheHistory) {
  ASSERT_TRUE(desk_.pulse().run({"pactl", "load-module", "module-remap-source",
                                 "master=testsink.monitor", "source_name=vmic"}));
  ASSERT_TRUE(desk_.pulse().run({"pactl", "set-default-source", "vmic"}));
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_text_window());
  const fs::path raw = desk_.root() / "words.raw";
  write_file(raw, to_pcm(spoken_samples()));

  ASSERT_TRUE(dictate([&] {
    std::this_thread::sleep_for(300ms);  // past the first audio the server delivers
    EXPECT_TRUE(
        desk_.pulse().run({"paplay", "--raw", "--format=s16le", "--rate=16000", "--channels=1",
                           "--latency-msec=20", "-d", "testsink", raw.string()}));
  })) << "the chord did not open the microphone\n"
      << desk_.program_log();

  EXPECT_TRUE(eventually([&] { return !desk_.field().empty(); })) << desk_.program_log();
  const std::string entry = "\"text\":\"" + desk_.field() + "\"";
  EXPECT_TRUE(eventually([&] { return desk_.history().find(entry) != std::string::npos; }))
      << desk_.history() << "\n"
      << desk_.program_log();
}

// The session ends (SIGTERM) while a dictation records: the program stops the recording, lets
// the pipeline put the words into the field, then ends in order with 0, leaving no process it
// started, nothing in its temporary folder and no note of a lowered output volume.
TEST_F(DictationEndToEnd, AQuitDuringADictationDeliversItAndLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_text_window());
  const std::vector<float> samples = spoken_samples();
  const std::string words = desk_.expected_words(samples);
  ASSERT_TRUE(words.starts_with("w")) << words;
  ASSERT_TRUE(desk_.second_start("--start")) << "the second start did not end with 0";
  ASSERT_TRUE(eventually([&] { return desk_.recording(); }))
      << "--start did not open the microphone\n"
      << desk_.program_log();
  EXPECT_TRUE(desk_.pulse().feed_microphone(to_pcm(samples)));
  std::this_thread::sleep_for(800ms);  // the words reach the recording in real time

  std::vector<pid_t> children;
  const std::optional<int> status = desk_.quit_program(children, 120s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << desk_.program_log();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  const std::string log = desk_.program_log();
  EXPECT_NE(log.find("quit: waiting for dictation/meeting to finish"), std::string::npos) << log;
  EXPECT_NE(log.find("quit: stopped in order"), std::string::npos) << log;
  EXPECT_EQ(lower_ascii(desk_.field()), words) << log;
  for (pid_t child : children) EXPECT_TRUE(wait_until_gone(child)) << "process " << child;
  // The desk's helpers share the folder; the program's own entries are named "morvane-…".
  std::string left;
  for (const auto& entry : fs::directory_iterator(desk_.temp_dir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("morvane-") && !name.starts_with("morvane-test-")) left += name + " ";
  }
  EXPECT_EQ(left, "");
  EXPECT_FALSE(fs::exists(desk_.data_dir() / "ducked-volume"));
}

}  // namespace
}  // namespace morvane::test
