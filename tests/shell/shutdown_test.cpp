// The ordered end of the program with work in flight: a link job whose downloader never ends and
// a meeting being recorded.
#include <cstdlib>
#include <future>

#include "app/dispatch.h"
#include "app/shutdown.h"
#include "meetings/meeting_processing.h"
#include "meetings/meetings.h"
#include "shell/harness.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

// True once `done` holds, polled for up to 30 s of real time.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class Shutdown : public ShellTest {
 protected:
  Shutdown() {
    fs::create_directories(temp());
    const char* old = std::getenv("TMPDIR");
    if (old) old_tmpdir_ = old;
    setenv("TMPDIR", temp().c_str(), 1);  // where the link job makes its work folder
  }
  ~Shutdown() override {
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  fs::path temp() const { return dir_ / "tmp"; }
  void command(std::string name, Json args) {
    Invocation call{name, std::move(args), "main", Reply(name, [](bool, Json) {})};
    ASSERT_TRUE(invoke_handler(app_, call)) << name;
  }

  std::optional<std::string> old_tmpdir_;
};

TEST_F(Shutdown, WorkInFlightEndsWithNoChildNoWorkFolderAndTheMeetingWritten) {
  sim_.audio_capture.add_microphone("Mic", {1, 16000, SampleFormat::F32, "F32"});
  sim_.processes.script("yt-dlp", {.runs_until_killed = true});
  ASSERT_TRUE(setup());
  test::write_file(data_dir() / "bin" / "yt-dlp", "");  // the program's own downloader

  command("media_add_links", {{"text", "https://v.test/watch"}});
  ASSERT_TRUE(eventually([&] { return sim_.processes.running_children() == 1; }));
  EXPECT_FALSE(fs::is_empty(temp()));  // the job's work folder
  command("meeting_toggle_cmd", Json::object());
  ASSERT_TRUE(eventually([&] { return recording_status(state().meetings, clock_).has_value(); }));
  const std::string meeting = recording_status(state().meetings, clock_)->meeting_id;

  update_loop_stop_ = true;
  auto ended = std::async(std::launch::async, [&] { shut_down_program(app_, 10s); });
  ASSERT_EQ(ended.wait_for(60s), std::future_status::ready);

  EXPECT_EQ(sim_.processes.running_children(), 0);
  EXPECT_TRUE(fs::is_empty(temp()));
  EXPECT_FALSE(recording_status(state().meetings, clock_));
  EXPECT_TRUE(fs::exists(data_dir() / "Meetings" / meeting / std::string(kMicTrackFile)));
  // Left for the next start to process, and so written.
  EXPECT_NE(test::read_file(data_dir() / "meetings.json").find(meeting), std::string::npos);
  EXPECT_FALSE(sim_.processes.spawn({.program = "ffmpeg"}));  // nothing starts any more
  const std::vector<std::string> logged = log_texts();
  EXPECT_NE(std::find(logged.begin(), logged.end(), "quit: stopped in order"), logged.end());
}

}  // namespace
}  // namespace morvane::test
