/*
 * Checks how the meeting list is stored, loaded and announced to the interface. The first group of
 * tests turns meetings into JSON text and back without a host, covering what the reader tolerates
 * and what makes it reject the whole file. The second group uses a scripted host with a temporary
 * data folder: a test sets the list or writes meetings.json, calls load or save, then compares the
 * file, the list and the emitted "meetings" events. Loading may start processing again, so the
 * fixture joins the host's threads before a test looks at the result.
 */
#include "meetings/meetings_file.h"

#include <gtest/gtest.h>

#include "meetings/meeting_list.h"
#include "meetings/scripted_host.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::sample_meeting;
using test::ScriptedMeetingsHost;

// These exact bytes are both the expected output of the writer and the valid base that the fault
// cases alter, so a change in field order or spacing here affects both tests.
constexpr std::string_view kOneMeeting =
    R"([{"id":"1700000000000","date":1700000000,"title":"Планёрка","app":"Zoom","duration":61.5,)"
    R"("status":"done","lines":[{"start":0.0,"end":2.5,"speaker":"me","text":"Привет"}],)"
    R"("summary":null,"me_name":"Я","them_name":"Собеседник","error":null}])";

// Directory iteration has no defined order, so the names are sorted; "meetings.json" then precedes
// any longer name that begins with it.
std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MeetingsFile, WritesCompactFieldsInOrderAndReadsThemBack) {
  Meeting m = sample_meeting("1700000000000");
  m.duration = 61.5;
  m.lines = {{0.0, 2.5, "me", "Привет"}};
  // Writing and reading are each checked against the fixed text, so a mistake made the same way in
  // both directions cannot cancel itself out.
  EXPECT_EQ(meetings_file_text({m}), kOneMeeting);
  Result<std::vector<Meeting>> back = parse_meetings_text(kOneMeeting);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, std::vector<Meeting>{m});
}

TEST(MeetingsFile, OptionalFieldsIntegersAndUnknownKeys) {
  // No summary and error keys, an integer duration, a line time as integer, an unknown key, any
  // status and speaker text.
  Result<std::vector<Meeting>> read = parse_meetings_text(
      R"([{"id":"1","date":-5,"title":"","app":"","duration":3,"status":"odd","lines":)"
      R"([{"start":1,"end":2,"speaker":"ME","text":""}],"me_name":"","them_name":"","x":[1,{}]}])");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  const Meeting& m = read->front();
  EXPECT_EQ(m.summary, std::nullopt);
  EXPECT_EQ(m.error, std::nullopt);
  EXPECT_EQ(m.duration, 3.0);
  EXPECT_EQ(m.date, -5);
  EXPECT_EQ(m.status, "odd");
  EXPECT_EQ(m.lines.front().speaker, "ME");
  // Writing normalises what was read: whole numbers in time fields gain ".0" (3 becomes 3.0), the
  // missing summary and error appear as null, and the unknown key "x" is lost.
  EXPECT_EQ(meetings_file_text(*read),
            R"([{"id":"1","date":-5,"title":"","app":"","duration":3.0,"status":"odd","lines":)"
            R"([{"start":1.0,"end":2.0,"speaker":"ME","text":""}],"summary":null,"me_name":"",)"
            R"("them_name":"","error":null}])");
}

TEST(MeetingsFile, AnyFaultMakesTheWholeFileUnreadable) {
  const std::string good = std::string(kOneMeeting);
  // Replaces the first occurrence. If the searched text is no longer in kOneMeeting, find gives
  // npos and replace throws, so a stale case fails loudly instead of testing an unaltered file.
  auto with = [&good](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // One bad field rejects everything, so no meeting is dropped silently. nlohmann's parser by
  // itself accepts repeated keys, which means that refusing them takes an extra check. A date must
  // be an integer, while a duration may be an integer or a fraction.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing me_name", with(R"("me_name":"Я",)", "")},
      {"missing lines",
       with(R"("lines":[{"start":0.0,"end":2.5,"speaker":"me","text":"Привет"}],)", "")},
      {"key twice in a meeting", with(R"("title":"Планёрка",)", R"("title":"a","title":"b",)")},
      {"key twice in a line", with(R"("text":"Привет")", R"("text":"a","text":"b")")},
      {"line without text", with(R"(,"text":"Привет")", "")},
      {"date with a fraction", with(R"("date":1700000000)", R"("date":1700000000.5)")},
      {"date as text", with(R"("date":1700000000)", R"("date":"1700000000")")},
      {"duration as text", with(R"("duration":61.5)", R"("duration":"61.5")")},
      {"summary as number", with(R"("summary":null)", R"("summary":1)")},
      {"lines not an array", with(R"("lines":[)", R"("lines":{"a":[)") + "}"},
      {"not an array", R"({"meetings":[]})"},
      {"broken JSON", good.substr(0, good.size() - 1)},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(parse_meetings_text(text)) << name;
  }
}

class MeetingsListTest : public ::testing::Test {
 protected:
  fs::path file() const { return host->services().data_dir() / "meetings.json"; }
  // Joining waits for meetings restarted by the load; without it the list and events could still
  // be changing under the checks.
  void load() {
    load_meetings(host);
    host->join_threads();
  }
  std::vector<Meeting> list() { return host->state.meeting_list.get(); }

  std::shared_ptr<ScriptedMeetingsHost> host = std::make_shared<ScriptedMeetingsHost>();
};

TEST_F(MeetingsListTest, AnUnreadableFileIsKeptAsideBeforeTheFirstSaveReplacesIt) {
  // Positions 2 to 5 hold "id" with its quotes, after the opening bracket and brace. Renaming the
  // key leaves valid JSON that lacks a required field.
  const std::string bad = std::string(kOneMeeting).replace(2, 4, "\"di\"");  // no "id"
  test::write_file(file(), bad);
  load();
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(test::read_file(file()), bad) << "loading alone writes nothing";

  // The guard returned by lock() lives until the end of this statement, so the list is unlocked
  // again before save_meetings needs it.
  host->state.meeting_list.lock()->push_back(sample_meeting("5"));
  save_meetings(*host);
  std::vector<fs::path> names = files_in(host->services().data_dir());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "meetings.json");
  // The suffix after "bad-" is left open; the copy is recognised by its prefix and by holding the
  // original bytes.
  EXPECT_TRUE(names[1].string().starts_with("meetings.json.bad-")) << names[1];
  EXPECT_EQ(test::read_file(host->services().data_dir() / names[1]), bad);
  EXPECT_EQ(test::read_file(file()), meetings_file_text({sample_meeting("5")}));

  save_meetings(*host);  // kept once: later saves just replace the file
  EXPECT_EQ(files_in(host->services().data_dir()).size(), 2u);
}

TEST_F(MeetingsListTest, SavesReplaceTheFileWholeAndEmitTheView) {
  host->state.meeting_list.set({sample_meeting("2"), sample_meeting("1")});
  save_meetings(*host);
  EXPECT_EQ(test::read_file(file()),
            meetings_file_text({sample_meeting("2"), sample_meeting("1")}));
  // Nothing else may remain in the folder, such as a temporary file from the replacement.
  EXPECT_EQ(files_in(host->services().data_dir()), std::vector<fs::path>{"meetings.json"});
  std::vector<Json> events = host->events("meetings");
  ASSERT_EQ(events.size(), 1u);
  // Comparing dumped text also pins the order of the keys. Without a recording the field is null,
  // and without progress it is an empty object.
  EXPECT_EQ(events[0].dump(),
            Json({{"meetings", meetings_json({sample_meeting("2"), sample_meeting("1")})},
                  {"recording", nullptr},
                  {"progress", Json::object()}})
                .dump());
}

TEST_F(MeetingsListTest, UnfinishedMeetingsAreRestartedAtLoad) {
  std::vector<Meeting> stored = {sample_meeting("4", "recording"), sample_meeting("3", "done"),
                                 sample_meeting("2", "transcribing"),
                                 sample_meeting("1", "failed")};
  // Meeting 3 is finished but has a usable track as well. If it were processed again, this old
  // line would give way to the recognised one, so its survival shows that finished meetings are
  // left alone.
  stored[1].lines = {{0, 1, "me", "старое"}};
  EXPECT_EQ(find_unfinished_meetings(stored), (std::vector<std::string>{"4", "2"}));
  test::write_file(file(), meetings_file_text(stored));
  // One byte over the 64,000 at which a track is still ignored. Meeting 2 gets no track at all and
  // therefore ends as "done" without lines.
  host->write_track("4", "mic.wav", 64001);
  host->write_track("3", "mic.wav", 64001);
  host->segments_by_file["mic.wav"] = {{"Добрый день", 0.0, 1.0}};
  load();

  std::vector<Meeting> now = list();
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(now[0].status, "done");
  EXPECT_EQ(now[0].lines, (std::vector<Line>{{0.0, 1.0, "me", "Добрый день"}}));
  EXPECT_EQ(now[1], stored[1]);
  EXPECT_EQ(now[2].status, "done");
  EXPECT_TRUE(now[2].lines.empty());
  EXPECT_EQ(now[3], stored[3]);
  // Each restarted meeting is saved as "transcribing" before its processing starts.
  EXPECT_EQ(host->events("meetings").front()["meetings"][0]["status"], "transcribing");
  // One decode in total: meeting 4's microphone track.
  EXPECT_EQ(host->decoded_paths().size(), 1u);
  EXPECT_EQ(test::read_file(file()), meetings_file_text(now));
}

TEST_F(MeetingsListTest, SummaryAndRemovalByIdAndTheView) {
  // Two meetings share an id on purpose: setting a summary changes the first match, while removal
  // takes out both.
  std::vector<Meeting> twins = {sample_meeting("7"), sample_meeting("7"), sample_meeting("8")};
  host->state.meeting_list.set(twins);
  set_meeting_summary(*host, "7", "Коротко");
  EXPECT_EQ(list()[0].summary, "Коротко");
  EXPECT_EQ(list()[1].summary, std::nullopt);
  set_meeting_summary(*host, "9", "никому");  // no such meeting: saved and emitted all the same
  EXPECT_EQ(host->events("meetings").size(), 2u);

  remove_meeting_entry(*host->state.meeting_list.lock(), "7");
  EXPECT_EQ(list(), std::vector<Meeting>{sample_meeting("8")});

  // The view reports a recording as its id and the seconds since its start, so 2,500 ms on the
  // fake clock appear as 2.5.
  host->state.meeting_recording.set(ActiveRecording({"8", host->sim.clock.now()}, {}));
  host->sim.clock.advance(std::chrono::milliseconds(2500));
  host->state.meeting_progress.lock()->emplace("8", 0.25);
  Json view = build_meetings_view(*host);
  EXPECT_EQ(view["recording"].dump(), R"(["8",2.5])");
  EXPECT_EQ(view["progress"].dump(), R"({"8":0.25})");
}

TEST_F(MeetingsListTest, EmissionsAreThrottledOnlyWhileAMeetingIsRecognised) {
  // With no clock step per event, the advances written in this test are what moves time.
  host->advance_per_event = std::chrono::milliseconds(0);
  auto two_emits_100ms_apart = [this] {
    size_t before = host->events("meetings").size();
    emit_meetings(*host);
    host->sim.clock.advance(std::chrono::milliseconds(100));
    emit_meetings(*host);
    host->sim.clock.advance(std::chrono::milliseconds(300));
    return host->events("meetings").size() - before;
  };
  EXPECT_EQ(two_emits_100ms_apart(), 2u);
  host->state.meeting_progress.lock()->emplace("1", 0.5);
  // The first emission comes 300 ms after the previous one and passes; the second, 100 ms later,
  // is dropped because a meeting now has progress.
  EXPECT_EQ(two_emits_100ms_apart(), 1u);
  host->sim.clock.advance(std::chrono::milliseconds(150));
  emit_meetings(*host);  // well past the throttle
  EXPECT_EQ(host->events("meetings").size(), 4u);
}

}  // namespace
}  // namespace morvane
