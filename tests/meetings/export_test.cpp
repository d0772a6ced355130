/*
 * Pins the exact text a meeting exports to: Markdown, plain text, SRT subtitles and the prompt
 * transcript, with the duration, line time and date texts inside them. The formatting tests build
 * a meeting in memory and compare whole strings. The last test fills a scripted host's list,
 * queues a save dialog answer before the export that consumes it, then reads the written file and
 * the recorded dialog requests. Date texts depend on the process's time zone, so the fixture fixes
 * it around each test.
 */
#include "meetings/meeting_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "meetings/scripted_host.h"
#include "util/i18n.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::sample_meeting;

// Moscow time all year: UTC+3.
class FixedZone {
 public:
  // POSIX TZ counts hours west of UTC, so "MSK-3" is three hours ahead. The old value is copied
  // before setenv, which may invalidate getenv's pointer; had_ tells an unset TZ from an empty
  // one.
  FixedZone() {
    const char* old = std::getenv("TZ");
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv("TZ", "MSK-3", 1);
    tzset();
  }
  ~FixedZone() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

Meeting two_line_meeting() {
  Meeting m = sample_meeting("1700000000000");
  // 3570 s is 59.5 minutes, the point where the duration text rounds up to a full hour. The second
  // line starts at 3599.9 s, which line times cut to 59:59.
  m.duration = 3570;
  m.lines = {{0.5, 2.0, "me", "Привет"}, {3599.9, 3601.25, "them", "Здравствуйте"}};
  return m;
}

class MeetingExportTest : public ::testing::Test {
 protected:
  FixedZone zone;
};

TEST_F(MeetingExportTest, MarkdownWithAndWithoutSummary) {
  Meeting m = two_line_meeting();
  m.summary = "Итоги.";
  EXPECT_EQ(export_meeting_markdown(m),
            "# Планёрка\n\n15.11.2023 01:13 · Zoom · 1 ч 0 мин\n\n## Выжимка\n\nИтоги.\n\n"
            "## Расшифровка\n\n**Я** [0:00]: Привет\n\n**Собеседник** [59:59]: Здравствуйте");
  // A missing summary drops its heading; the empty string set further down keeps the heading over
  // an empty body.
  m.summary.reset();
  m.lines.clear();
  m.duration = 29.9;
  EXPECT_EQ(export_meeting_markdown(m),
            "# Планёрка\n\n15.11.2023 01:13 · Zoom · 29 с\n\n## Расшифровка\n\n");
  m.summary = "";
  EXPECT_EQ(export_meeting_markdown(m),
            "# Планёрка\n\n15.11.2023 01:13 · Zoom · 29 с\n\n## Выжимка\n\n\n\n## Расшифровка\n\n");
}

TEST_F(MeetingExportTest, TextSubtitlesAndPrompt) {
  Meeting m = two_line_meeting();
  m.lines.push_back({3600, 3602, "Me", ""});  // not exactly "me": the other side's name
  EXPECT_EQ(export_meeting_text(m),
            "[0:00] Я: Привет\n\n[59:59] Собеседник: Здравствуйте\n\n[1:00:00] Собеседник: \n");
  // Cue 2 ends at 3600.2 s: 0.3 s after its start, before its own end of 3601.25 and slightly past
  // the next cue's start at 3600.
  EXPECT_EQ(meeting_export_contents(m, "srt"),
            "1\n00:00:00,500 --> 00:00:02,000\nЯ: Привет\n\n"
            "2\n00:59:59,900 --> 01:00:00,200\nСобеседник: Здравствуйте\n\n"
            "3\n01:00:00,000 --> 01:00:02,000\nСобеседник:\n");
  EXPECT_EQ(transcript_for_prompt(m), "Я: Привет\nСобеседник: Здравствуйте\nСобеседник: ");
  EXPECT_EQ(export_meeting_text(sample_meeting("1")), "\n");
  EXPECT_EQ(transcript_for_prompt(sample_meeting("1")), "");
}

TEST_F(MeetingExportTest, DurationAndLineTimes) {
  // Under 30 s the seconds are cut; from 30 s minutes are rounded, so 7290 / 60 = 121.5 becomes
  // 122, or 2 h 2 min. Negative and NaN durations count as zero.
  const std::pair<double, const char*> durations[] = {
      {0, "0 с"},       {29, "29 с"},          {29.9, "29 с"},      {30, "1 мин"},
      {3569, "59 мин"}, {3570, "1 ч 0 мин"},   {3600, "1 ч 0 мин"}, {7290, "2 ч 2 мин"},
      {-5, "0 с"},      {std::nan(""), "0 с"},
  };
  for (const auto& [seconds, text] : durations) EXPECT_EQ(duration_text(seconds), text) << seconds;
  const std::pair<double, const char*> stamps[] = {
      {5, "0:05"},       {754, "12:34"}, {3599.9, "59:59"},      {3600, "1:00:00"},
      {3725, "1:02:05"}, {-3, "0:00"},   {std::nan(""), "0:00"}, {360000, "100:00:00"},
  };
  for (const auto& [start, text] : stamps) EXPECT_EQ(line_time(start), text) << start;
  EXPECT_EQ(meeting_date_text(0), "01.01.1970 03:00");
  // This many seconds gives a year too large for the int in std::tm, and the date text is then
  // empty.
  EXPECT_EQ(meeting_date_text(INT64_MAX), "");
}

TEST_F(MeetingExportTest, TheCommandSavesThroughTheDialog) {
  test::ScriptedMeetingsHost host;
  Meeting m = two_line_meeting();
  m.title = "План: 1/2?";
  Meeting untitled = sample_meeting("2");
  untitled.title = "";
  host.state.meeting_list.set({m, untitled});

  fs::path out = host.dir.path() / "out.pdf";
  host.sim.dialogs.answer_save(out);
  Result<bool> saved = export_meeting(host, m.id, "pdf");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(*saved);
  EXPECT_EQ(test::read_file(out), export_meeting_text(m));  // any other kind is plain text

  host.sim.dialogs.answer_save(std::nullopt);
  EXPECT_FALSE(*export_meeting(host, "2", "md"));  // cancelled
  EXPECT_FALSE(*export_meeting(host, "3", "md"));  // no such meeting: no dialog

  std::vector<sim::DialogRequest> requests = host.sim.dialogs.requests();
  // Three exports ran so far, but the unknown id "3" never reached the dialog.
  ASSERT_EQ(requests.size(), 2u);
  const auto& first = std::get<SaveDialogOptions>(requests[0]);
  // The colon, slash and question mark each become an underscore; the space stays.
  EXPECT_EQ(first.default_name, "План_ 1_2_.pdf");
  EXPECT_EQ(first.filter->name, "pdf");
  EXPECT_EQ(first.filter->extensions, std::vector<std::string>{"pdf"});
  EXPECT_EQ(std::get<SaveDialogOptions>(requests[1]).default_name, ".md");

  // The parent folder does not exist, so writing fails after the dialog has answered, which is an
  // error and not the false of a cancel.
  host.sim.dialogs.answer_save(host.dir.path() / "missing" / "x.md");
  Result<bool> failed = export_meeting(host, m.id, "md");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Не удалось сохранить: ")) << failed.error();
}

}  // namespace
}  // namespace morvane
