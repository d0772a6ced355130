/*
 * Runs the step that turns a meeting's recorded tracks, or an imported file, into speaker lines
 * and an optional summary. Each test puts a meeting into a scripted host's list, writes track
 * files of chosen sizes, and scripts the recognised segments by file name. The processing call
 * returns when the work is over, so the checks follow directly. They cover the stored meeting, the
 * paths that were decoded, the texts sent for a summary and the progress carried by the "meetings"
 * events.
 */
#include "meetings/meeting_processing.h"

#include <gtest/gtest.h>

#include "meetings/meeting_list.h"
#include "meetings/scripted_host.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;
using test::sample_meeting;

constexpr const char* kId = "1700000000000";

// The meeting's progress in every "meetings" event, repeats collapsed; -1 when absent.
std::vector<double> progress_seen(const test::ScriptedMeetingsHost& host) {
  // A run whose events carry 0, 0, 0.5 and then no entry gives {0, 0.5, -1}. A lone -1 means that
  // events were sent but progress never appeared.
  std::vector<double> out;
  for (const Json& view : host.events("meetings")) {
    double p = view["progress"].contains(kId) ? view["progress"][kId].get<double>() : -1;
    if (out.empty() || out.back() != p) out.push_back(p);
  }
  return out;
}

class ProcessingTest : public ::testing::Test {
 protected:
  ProcessingTest() {
    host.state.meeting_list.set({sample_meeting(kId, "transcribing")});
    // Keeps the summary step out of tests that are about recognition.
    host.shared.live_settings.meeting_auto_summary = false;
  }
  Meeting meeting() { return host.state.meeting_list.get().front(); }
  test::ScriptedMeetingsHost host;
};

TEST_F(ProcessingTest, BothTracksProgressFromZeroToHalfToOne) {
  host.write_track(kId, "mic.wav", 64001);
  host.write_track(kId, "system.wav", 64001);
  host.segments_by_file["mic.wav"] = {{"Мой вопрос про бюджет", 0.0, 2.0}};
  host.segments_by_file["system.wav"] = {{"Ответ про сроки", 2.5, 4.0}};
  process_meeting(host, kId);

  // Two tracks take half the range each: the microphone goes 0, 0.25, 0.5 and the system track
  // 0.5, 0.75, 1. The shared 0.5 is collapsed, and the final -1 shows that the entry was removed.
  EXPECT_EQ(progress_seen(host), (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0, -1}));
  Meeting m = meeting();
  EXPECT_EQ(m.status, "done");
  EXPECT_EQ(m.lines, (std::vector<Line>{{0.0, 2.0, "me", "Мой вопрос про бюджет"},
                                        {2.5, 4.0, "them", "Ответ про сроки"}}));
  EXPECT_EQ(m.duration, 4.0);  // was 0: the end of the last line
  EXPECT_TRUE(host.state.meeting_progress.get().empty());
}

TEST_F(ProcessingTest, WhichTracksAreUsed) {
  struct Case {
    const char* name;
    size_t mic_bytes, system_bytes;  // 0: no file
    std::vector<std::string> decoded;
    std::vector<std::string> speakers;
    std::vector<double> progress;
  };
  // A track counts from 64,001 bytes; at exactly 64,000 it is skipped like a missing file. A
  // single usable track spans the whole progress range, and with none the meeting still ends as
  // "done", without lines.
  const Case cases[] = {
      {"system only", 64000, 64001, {"system.wav"}, {"them"}, {0.0, 0.5, 1.0, -1}},
      {"mic only", 64001, 0, {"mic.wav"}, {"me"}, {0.0, 0.5, 1.0, -1}},
      {"neither", 64000, 64000, {}, {}, {-1}},
  };
  for (const Case& c : cases) {
    // A new host for each case, because events and decoded paths pile up on a host and would leak
    // into the next comparison.
    test::ScriptedMeetingsHost h;
    h.shared.live_settings.meeting_auto_summary = false;
    Meeting start = sample_meeting(kId, "transcribing");
    start.duration = 12.5;
    h.state.meeting_list.set({start});
    if (c.mic_bytes) h.write_track(kId, "mic.wav", c.mic_bytes);
    if (c.system_bytes) h.write_track(kId, "system.wav", c.system_bytes);
    h.segments_by_file["system.wav"] = {{"Их слова", 0.0, 1.0}};
    h.segments_by_file["mic.wav"] = {{"Мои слова", 0.0, 1.0}};
    process_meeting(h, kId);
    std::vector<std::string> decoded;
    for (const std::string& p : h.decoded_paths()) {
      // The data folder is temporary, so the file name is the part of the path that can be
      // compared.
      decoded.push_back(std::filesystem::path(p).filename().string());
    }
    EXPECT_EQ(decoded, c.decoded) << c.name;
    Meeting m = h.state.meeting_list.get().front();
    EXPECT_EQ(m.status, "done") << c.name;
    // The last line ends at 1.0 s, so 12.5 shows that the end of the lines does not overwrite a
    // duration already set.
    EXPECT_EQ(m.duration, 12.5) << c.name << ": a known duration is kept";
    std::vector<std::string> speakers;
    for (const Line& l : m.lines) speakers.push_back(l.speaker);
    EXPECT_EQ(speakers, c.speakers) << c.name;
    EXPECT_EQ(progress_seen(h), c.progress) << c.name;
  }
}

TEST_F(ProcessingTest, AnImportGivesOnlyTheirLinesWithTheDictionaryApplied) {
  // The path is stored with blanks and a newline around it, and must be trimmed before it is
  // opened.
  test::write_file(host.services().data_dir() / "Meetings" / kId / "import.path",
                   "  /media/talk.mp4\n");
  host.segments_by_file["talk.mp4"] = {{"Это морвейн", 0.0, 1.0}, {"и я", 1.2, 2.0}};
  host.rules = {{"морвейн", "Morvane"}};
  host.shared.live_settings.smart_dictionary = false;
  process_meeting(host, kId);
  EXPECT_EQ(host.decoded_paths(), std::vector<std::string>{"/media/talk.mp4"});
  // The segments are 0.2 s apart and from one speaker, so they join into one line from 0.0 to 2.0.
  // The dictionary rule is applied although smart_dictionary is off.
  EXPECT_EQ(meeting().lines, (std::vector<Line>{{0.0, 2.0, "them", "Это Morvane и я"}}));
}

TEST_F(ProcessingTest, Failures) {
  struct Case {
    const char* name;
    std::function<void(test::ScriptedMeetingsHost&)> arrange;
    std::string error;
    size_t decoded;
  };
  // A segment text starting with "!" makes the scripted recogniser fail with the rest as its
  // error. The decoded counts show where each case stops: after the microphone track, before any
  // decoding when no engine knows the language, and at the one attempt to open a blank path.
  const Case cases[] = {
      {"mic fails: system not tried",
       [](test::ScriptedMeetingsHost& h) {
         h.write_track(kId, "mic.wav", 70000);
         h.write_track(kId, "system.wav", 70000);
         h.segments_by_file["mic.wav"] = {{"!Сбой распознавания", 0, 0}};
       },
       "Сбой распознавания", 1},
      {"only GigaAM for another language",
       [](test::ScriptedMeetingsHost& h) {
         h.write_track(kId, "mic.wav", 70000);
         h.engine_languages = {"ru"};
         h.shared.live_settings.speech_lang = "en";
       },
       "Модель распознавания не скачана", 0},
      {"blank import path",
       [](test::ScriptedMeetingsHost& h) {
         test::write_file(h.services().data_dir() / "Meetings" / kId / "import.path", " \n");
       },
       "Не удалось открыть файл", 1},
  };
  for (const Case& c : cases) {
    test::ScriptedMeetingsHost h;
    // A model and a summary stand ready, so an empty list of summarised texts cannot be put down
    // to a missing model.
    h.ai_available = true;
    h.summaries = {"не нужна"};
    h.state.meeting_list.set({sample_meeting(kId, "transcribing")});
    c.arrange(h);
    process_meeting(h, kId);
    Meeting m = h.state.meeting_list.get().front();
    EXPECT_EQ(m.status, "failed") << c.name;
    EXPECT_EQ(m.error, c.error) << c.name;
    EXPECT_TRUE(m.lines.empty()) << c.name;
    EXPECT_EQ(h.decoded_paths().size(), c.decoded) << c.name;
    EXPECT_TRUE(h.summarized_texts().empty()) << c.name;
    // Progress must be cleared on failure too; an entry left behind would keep the meeting looking
    // busy and its events throttled.
    EXPECT_TRUE(h.state.meeting_progress.get().empty()) << c.name;
  }
}

TEST_F(ProcessingTest, TheAutomaticSummaryConditions) {
  struct Case {
    const char* name;
    bool auto_summary, ai, has_speech;
    std::string answer;
    std::optional<std::string> stored;
  };
  // One condition is switched off at a time. In the last case the summary is requested and fails,
  // yet the meeting stays "done", since its lines are already usable.
  const Case cases[] = {
      {"all hold", true, true, true, "Выжимка", "Выжимка"},
      {"setting off", false, true, true, "Выжимка", std::nullopt},
      {"no model", true, false, true, "Выжимка", std::nullopt},
      {"no lines", true, true, false, "Выжимка", std::nullopt},
      {"summary fails quietly", true, true, true, "!Сеть недоступна", std::nullopt},
  };
  for (const Case& c : cases) {
    test::ScriptedMeetingsHost h;
    h.state.meeting_list.set({sample_meeting(kId, "transcribing")});
    h.shared.live_settings.meeting_auto_summary = c.auto_summary;
    h.ai_available = c.ai;
    h.summaries = {c.answer};
    // The track exists even in the case without speech, so there the lines are missing because
    // recognition found nothing, not because the file was skipped.
    h.write_track(kId, "mic.wav", 70000);
    if (c.has_speech) h.segments_by_file["mic.wav"] = {{"Договорились на пятницу", 0, 2}};
    process_meeting(h, kId);
    Meeting m = h.state.meeting_list.get().front();
    EXPECT_EQ(m.status, "done") << c.name;
    EXPECT_EQ(m.summary, c.stored) << c.name;
    // The failing summary also counts as asked: the request goes out with speaker names and no
    // times, and just the answer is lost.
    bool asked = c.auto_summary && c.ai && c.has_speech;
    EXPECT_EQ(h.summarized_texts(), asked ? std::vector<std::string>{"Я: Договорились на пятницу"}
                                          : std::vector<std::string>{})
        << c.name;
  }
}

TEST_F(ProcessingTest, ADeletedMeetingStillSavesTheList) {
  host.write_track(kId, "mic.wav", 70000);
  host.segments_by_file["mic.wav"] = {{"Слова", 0, 1}};
  // Replaces the list that the fixture set up, so kId is no longer in it when processing finishes;
  // the recognised lines then have nowhere to go.
  host.state.meeting_list.set({sample_meeting("42")});
  process_meeting(host, kId);
  EXPECT_EQ(host.state.meeting_list.get(), std::vector<Meeting>{sample_meeting("42")});
  // Nine characters reach as far as the first digit of the id, enough to tell meeting 42 from kId,
  // which starts with 1.
  EXPECT_EQ(test::read_file(host.services().data_dir() / "meetings.json").substr(0, 9),
            R"([{"id":"4)");
}

}  // namespace
}  // namespace morvane
