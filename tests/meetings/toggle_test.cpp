// The meeting toggle from the tray, the badge and the call prompt, and importing a file as a
// meeting, on the simulated desktop.
#include <gtest/gtest.h>

#include "meetings/fake_host.h"
#include "meetings/meeting_recorder.h"
#include "meetings/meeting_toggle.h"
#include "meetings/meetings.h"
#include "util/i18n.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The recorder host is held by shared_ptr and the clock is the simulated one, so time stands still
// unless something advances it. No microphone exists until a test adds one.
class Toggle : public ::testing::Test {
 protected:
  // Shut down while the fixture still holds the host, before the members are released.
  ~Toggle() override { host_->shut_down(); }

  void with_microphone() {
    host_->sim.audio_capture.add_microphone("Mic", {1, 16000, SampleFormat::I16, ""});
  }
  bool recording() { return recording_status(host_->state, clock_).has_value(); }

  std::shared_ptr<FakeRecorderHost> host_ = std::make_shared<FakeRecorderHost>();
  FakeClock& clock_ = host_->sim.clock;
};

TEST_F(Toggle, TheTrayStartsAMeetingAndASecondClickStopsIt) {
  with_microphone();
  toggle_meeting_worker(*host_);
  ASSERT_TRUE(recording());
  // The newest meeting comes first in the list, so at(0) is the one just started.
  const Meeting started = host_->meetings().at(0);
  EXPECT_EQ(started.app, "Встреча");
  // Compared before the clock moves, because the title is built from the wall time.
  EXPECT_EQ(started.title, meeting_title("Встреча", clock_.wall_now()));
  clock_.advance(2s);
  toggle_meeting_worker(*host_);
  EXPECT_FALSE(recording());
  EXPECT_EQ(host_->meetings().at(0).status, "transcribing");
  EXPECT_TRUE(host_->notices().empty());
}

TEST_F(Toggle, ThePromptsRecordNamesTheMeetingAfterTheCallAndClosesThePrompt) {
  with_microphone();
  (void)host_->sim.windows.create({.label = "callprompt"});
  // nullopt means that there was no error to show on the page.
  EXPECT_EQ(toggle_meeting_for_app(*host_, "Zoom"), std::nullopt);
  EXPECT_FALSE(host_->sim.windows.exists("callprompt"));
  EXPECT_EQ(host_->meetings().at(0).app, "Zoom");
  EXPECT_EQ(host_->meetings().at(0).title, meeting_title("Zoom", clock_.wall_now()));

  // While recording, Record stops the recording that runs.
  (void)host_->sim.windows.create({.label = "callprompt"});
  // The name "Teams" goes unused here: the call only stops the "Zoom" recording, and the list
  // still holds one meeting.
  EXPECT_EQ(toggle_meeting_for_app(*host_, "Teams"), std::nullopt);
  EXPECT_FALSE(recording());
  EXPECT_FALSE(host_->sim.windows.exists("callprompt"));
  EXPECT_EQ(host_->meetings().size(), 1u);
}

TEST_F(Toggle, AFailedStartIsShownAsANoticeOrReturnedToThePage) {
  // Without a microphone there is no track to record. This call returns the error, and the single
  // notice expected below proves that it did not post one as well.
  EXPECT_EQ(toggle_meeting_for_app(*host_, std::nullopt), std::string(kNoTracksError));
  toggle_meeting_worker(*host_);
  EXPECT_EQ(host_->notices(), std::vector<std::string>{std::string(kNoTracksError)});
  EXPECT_TRUE(host_->meetings().empty());
}

TEST_F(Toggle, ImportMakesATranscribingMeetingNamedAfterTheFile) {
  const struct {
    fs::path path;
    std::string title;
  } cases[] = {
      {"/video/Interview.final.mp4", "Interview.final"},
      {"/home/u/.profile", ".profile"},
      {"/audio/", "Запись"},
      {"/audio/bad\xff.wav", "bad\uFFFD"},
  };
  // Only the last extension is dropped, a leading dot does not start one, and a path without a
  // file name falls back to the default title. The invalid byte 0xff becomes U+FFFD in the title
  // but stays as it is in import.path.
  for (const auto& c : cases) {
    host_->sim.dialogs.answer_open({c.path});
    ASSERT_TRUE(import_meeting(*host_).ok()) << c.path;
    const Meeting m = host_->meetings().at(0);
    EXPECT_EQ(m.title, c.title);
    EXPECT_EQ(m.app, "Запись");
    EXPECT_EQ(m.them_name, "Запись");
    EXPECT_EQ(m.me_name, "Вы");
    EXPECT_EQ(m.status, "transcribing");
    EXPECT_EQ(m.date, clock_.unix_seconds());
    EXPECT_EQ(m.id, meeting_id_at(clock_.wall_now()));
    EXPECT_EQ(host_->processed().back(), m.id);
    // The title is text; the saved path keeps the name's bytes so the file opens again.
    EXPECT_EQ(read_file(host_->folder_of(m.id) / "import.path"), c.path.native());
    // The id is made from the wall time, so the next import needs a later moment to get its own id
    // and folder.
    clock_.advance(1ms);
  }
  // The last entry is the first import; its path file must have survived the later ones.
  EXPECT_EQ(read_file(host_->folder_of(host_->meetings().back().id) / "import.path"),
            "/video/Interview.final.mp4");

  const sim::DialogRequest request = host_->sim.dialogs.requests().back();
  const auto& open = std::get<OpenDialogOptions>(request);
  EXPECT_EQ(open.kind, OpenDialogKind::OneFile);
  EXPECT_EQ(open.title, "Запись встречи");
  ASSERT_TRUE(open.filter);
  EXPECT_EQ(open.filter->name, "Видео и аудио");
  // The count is exact, so a change to the list of extensions has to be made here too.
  EXPECT_EQ(open.filter->extensions.size(), 21u);
  EXPECT_EQ(open.filter->extensions.front(), "mp4");
  EXPECT_EQ(open.filter->extensions.back(), "wma");
}

TEST_F(Toggle, ACancelledImportMakesNothing) {
  host_->sim.dialogs.answer_open({});
  // An empty choice stands for a cancelled dialog, which counts as success and not as an error.
  EXPECT_TRUE(import_meeting(*host_).ok());
  EXPECT_TRUE(host_->meetings().empty());
  EXPECT_FALSE(fs::exists(host_->dir.path() / "Meetings"));
}

TEST_F(Toggle, AnImportWhoseFolderCannotBeMadeFailsWithoutAMeeting) {
  // A plain file under this name keeps the folder from being created.
  write_file(host_->dir.path() / "Meetings", "a file where the folder goes");
  host_->sim.dialogs.answer_open({"/video/a.mp4"});
  EXPECT_FALSE(import_meeting(*host_).ok());
  EXPECT_TRUE(host_->meetings().empty());
  // Nothing may be queued for processing when the import fails before its meeting exists.
  EXPECT_TRUE(host_->processed().empty());
}

}  // namespace
}  // namespace morvane::test
