/*
 * Runs the meeting commands against a scripted host and checks what they leave behind: the stored
 * list, the files on disk, the clipboard, the pages opened and the reply. The tests put meetings
 * straight into the host's state, call one command and read the list again. The last test reaches
 * the commands through the command table with named arguments, as a caller that knows only their
 * names would.
 */
#include "meetings/meetings_commands.h"

#include <gtest/gtest.h>

#include "meetings/fake_host.h"
#include "meetings/meeting_recorder.h"
#include "meetings/meeting_summary.h"
#include "meetings/meetings_file.h"
#include "meetings/scripted_host.h"
#include "util/i18n.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::sample_meeting;

class MeetingCommandsTest : public ::testing::Test {
 protected:
  // Reads the list afresh on each call, so a result taken before a command does not show that
  // command's changes.
  std::vector<Meeting> list() { return host->state.meeting_list.get(); }
  Meeting first() { return list().front(); }

  std::shared_ptr<test::ScriptedMeetingsHost> host = std::make_shared<test::ScriptedMeetingsHost>();
};

TEST_F(MeetingCommandsTest, OnlyDigitOnlyFolderNamesAreDeleted) {
  const fs::path meetings = host->services().data_dir() / "Meetings";
  // Only "123" consists of digits alone. The others show what a careless join would reach: an
  // empty id yields the Meetings folder itself, ".." the data folder that holds keep.txt, and
  // "../123" a path outside Meetings.
  const std::vector<std::string> ids = {"123", "12.3", "..", "1a", "", "../123"};
  std::vector<Meeting> stored;
  for (const std::string& id : ids) stored.push_back(sample_meeting(id));
  host->state.meeting_list.set(stored);
  test::write_file(meetings / "123" / "mic.wav", "x");
  test::write_file(meetings / "12.3" / "mic.wav", "x");
  test::write_file(meetings / "1a" / "mic.wav", "x");
  test::write_file(host->services().data_dir() / "keep.txt", "x");

  for (const std::string& id : ids) delete_meeting(*host, id);
  EXPECT_TRUE(list().empty()) << "every entry goes, whatever its id";
  EXPECT_FALSE(fs::exists(meetings / "123"));
  EXPECT_TRUE(fs::exists(meetings / "12.3" / "mic.wav"));
  EXPECT_TRUE(fs::exists(meetings / "1a" / "mic.wav"));
  EXPECT_TRUE(fs::exists(host->services().data_dir() / "keep.txt"));
  EXPECT_TRUE(fs::exists(meetings));

  delete_meeting(*host, "999");  // no entry, no folder: saved all the same
  EXPECT_EQ(test::read_file(host->services().data_dir() / "meetings.json"), "[]");
}

TEST_F(MeetingCommandsTest, RenameStoresGivenValuesThatAreNotBlank) {
  // Two meetings share an id so that the test can tell renaming the first match from renaming all
  // of them.
  host->state.meeting_list.set({sample_meeting("1"), sample_meeting("1")});
  // A value that is not blank is stored exactly as given, outer spaces included. An absent value
  // leaves its field alone, and the second call shows the same for blank and empty ones.
  rename_meeting(*host, "1", "  Новое имя ", std::nullopt, "Коллеги");
  EXPECT_EQ(first().title, "  Новое имя ");
  EXPECT_EQ(first().me_name, "Я");
  EXPECT_EQ(first().them_name, "Коллеги");
  EXPECT_EQ(list()[1], sample_meeting("1")) << "only the first with the id";
  rename_meeting(*host, "1", "   ", "", std::nullopt);
  EXPECT_EQ(first().title, "  Новое имя ");
  EXPECT_EQ(first().me_name, "Я");
}

TEST_F(MeetingCommandsTest, AskPutsThePromptOnTheClipboardAndOpensTheChat) {
  Meeting m = sample_meeting("1");
  // The speaker keys "me" and "them" are replaced in the prompt by the meeting's own names for the
  // two sides.
  m.lines = {{0, 1, "me", "Начнём"}, {1, 2, "them", "Да"}};
  host->state.meeting_list.set({m, sample_meeting("2")});
  ASSERT_TRUE(ask_about_meeting(*host, "1", "claude"));
  EXPECT_EQ(host->sim.clipboard.text(),
            "Вот расшифровка встречи «Планёрка». Сделай выжимку: главное, договорённости и задачи "
            "(кто — что — когда), открытые вопросы.\n\nЯ: Начнём\nСобеседник: Да");
  // The assistant's name is compared with its case, so "Claude" does not match "claude" and opens
  // the other page. This meeting has no lines, so the prompt ends right after its heading.
  ASSERT_TRUE(ask_about_meeting(*host, "2", "Claude"));
  EXPECT_TRUE(host->sim.clipboard.text()->ends_with("вопросы.\n\n"));
  ASSERT_TRUE(ask_about_meeting(*host, "3", "claude"));  // no such meeting: nothing happens
  std::vector<sim::OpenCall> opened = host->sim.opener.calls();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].target, kClaudeChatPage);
  EXPECT_EQ(opened[1].target, kChatGptPage);

  // The clipboard is written before the page is opened, so a failed write ends the command with
  // its error and the count of opened pages stays at two.
  host->sim.clipboard.fail_writes_with("Could not place the specified text to the clipboard");
  Status failed = ask_about_meeting(*host, "1", "chatgpt");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Could not place the specified text to the clipboard");
  EXPECT_EQ(host->sim.opener.calls().size(), 2u) << "no page without the prompt";
}

TEST_F(MeetingCommandsTest, SummaryCommand) {
  Meeting spoken = sample_meeting("1");
  spoken.lines = {{0, 1, "me", "Итак"}};
  spoken.summary = "старая";
  host->state.meeting_list.set({spoken, sample_meeting("2")});
  host->summaries = {"новая"};

  // Id "1" has speech and would otherwise succeed, so the refusal can come only from the missing
  // AI.
  host->ai_available = false;
  Result<std::string> refused = run_meeting_summarize(*host, "1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kSummariesUnavailable);
  host->ai_available = true;
  EXPECT_EQ(run_meeting_summarize(*host, "3").error(), kMeetingNotFound);
  EXPECT_EQ(run_meeting_summarize(*host, "2").error(), kNoSpeechInMeeting);
  EXPECT_TRUE(host->summarized_texts().empty()) << "no model request for those";

  Result<std::string> made = run_meeting_summarize(*host, "1");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, "новая");
  // The new text replaces the old summary in the stored meeting as well as being returned.
  EXPECT_EQ(first().summary, "новая");
  // The leading "!" scripts an error. A failed request leaves the summary from the previous run in
  // place.
  host->summaries = {"!Ошибка модели"};
  EXPECT_EQ(run_meeting_summarize(*host, "1").error(), "Ошибка модели");
  EXPECT_EQ(first().summary, "новая");
  EXPECT_TRUE(host->events("ai-progress").empty());
}

TEST_F(MeetingCommandsTest, TheTableRunsEveryMeetingCommand) {
  // The recorder gets a host of its own, with no microphone added, separate from the one that
  // holds the meeting list.
  auto recorder = std::make_shared<test::FakeRecorderHost>();
  CommandTable table = meetings_commands(host, host->sim.windows, recorder);
  // Looks the command up by name and passes the arguments as decoded values. An unknown name comes
  // back as an error reply, so a missing table entry fails the expectation that uses it.
  auto run = [&table](std::string_view name, std::vector<std::pair<std::string, ArgValue>> args) {
    CommandArgs decoded;
    for (auto& [key, value] : args) decoded.add(key, std::move(value));
    for (const CommandSpec& spec : table) {
      if (spec.name == name) return spec.run(decoded);
    }
    return CommandReply(err("no command"));
  };
  for (const CommandSpec& spec : table) EXPECT_NE(spec.run, nullptr) << spec.name;
  // The recorder has no device: the start's error rejects the toggle.
  EXPECT_EQ(run("meeting_toggle_cmd", {}).error(), kNoTracksError);
  EXPECT_EQ(*run("meeting_import", {}), Json(nullptr));  // the dialog is cancelled
  host->state.meeting_list.set({sample_meeting("1")});
  Result<Json> view = run("meetings_list", {});
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["meetings"], meetings_json({sample_meeting("1")}));
  // The two speaker names are not passed, which shows that the table accepts a rename with
  // optional arguments left out.
  EXPECT_EQ(*run("meeting_rename", {{"id", std::string("1")}, {"title", std::string("Т")}}),
            Json(nullptr));
  EXPECT_EQ(first().title, "Т");
  // Exporting an id that is not in the list answers false and is not an error.
  EXPECT_EQ(*run("meeting_export", {{"id", std::string("5")}, {"kind", std::string("md")}}),
            Json(false));
  EXPECT_EQ(*run("meeting_delete", {{"id", std::string("1")}}), Json(nullptr));
  EXPECT_TRUE(list().empty());
}

}  // namespace
}  // namespace morvane
