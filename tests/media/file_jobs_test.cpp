/*
 * Runs file jobs from add_media_files to their final stage. A background worker decodes the file,
 * waits for the long-job lock, passes the samples to the host's recogniser, then writes ".txt" and
 * ".srt" beside the source if asked and adds a history entry. Tests therefore arrange the host
 * first, add files, and call wait_final before they read results. Each test has a fresh host whose
 * job ids start at 1 and rise by one, which is why jobs are named by plain numbers.
 */
#include "media/file_jobs.h"

#include <gtest/gtest.h>

#include "media/decode.h"
#include "media/fixtures.h"
#include "media/job_queue.h"
#include "media/media_state.h"
#include "media/scripted_host.h"
#include "store/data_store.h"
#include "store/history.h"
#include "util/i18n.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FileJobsTest : public ::testing::Test {
 protected:
  // Stops the media work while the host and the test object still exist: recogniser lambdas
  // capture them and run on the job's thread.
  ~FileJobsTest() override { stop_media(host->state); }

  // Test media gets a folder of its own, so scanning file("") does not meet anything else the host
  // keeps in its directory.
  fs::path file(const std::string& name) { return host->dir.path() / "media" / name; }
  fs::path tone(const std::string& name) {
    fs::path path = file(name);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(test::make_tone(path, 1.0));
    return path;
  }
  std::vector<std::string> sources() {
    std::vector<std::string> out;
    for (const MediaJobInfo& job : media_jobs_snapshot(host->state)) out.push_back(job.source);
    return out;
  }
  // An unknown id gives an empty record, so a wrong id shows up as a failed comparison and not as
  // a crash.
  MediaJobInfo job(uint64_t id) {
    for (const MediaJobInfo& j : media_jobs_snapshot(host->state)) {
      if (j.id == id) return j;
    }
    return {};
  }

  std::shared_ptr<test::ScriptedHost> host = std::make_shared<test::ScriptedHost>();
};

TEST_F(FileJobsTest, FolderScanOrderAndSkips) {
  host->engine_loaded = false;  // the jobs fail quickly; only the list matters here
  for (const char* name : {"b.MP4", "A.wav", ".hidden.mp3", "notes.txt", "sub/c.mkv"}) {
    test::write_file(file(name), "");
  }
  // Three of the five count: the hidden file and the ".txt" are passed over, ".MP4" matches in
  // capitals, and the subfolder is entered. Empty files are enough, as the scan goes by name.
  EXPECT_EQ(add_media_files(*host, {file("")}, false), 3u);
  EXPECT_EQ(sources(), (std::vector<std::string>{file("A.wav").string(), file("b.MP4").string(),
                                                 file("sub/c.mkv").string()}));
  EXPECT_EQ(job(1).title, "A");
  EXPECT_EQ(job(1).kind, "file");
}

TEST_F(FileJobsTest, MissingMediaFilesBecomeJobsOthersAreIgnored) {
  // A missing file with a media extension still gets a job, so the user sees an error for it; the
  // ".txt" is dropped without one.
  EXPECT_EQ(add_media_files(*host, {file("x.mp4"), file("x.txt")}, false), 1u);
  EXPECT_EQ(host->wait_final(1), "failed");
  EXPECT_EQ(job(1).error,
            "Формат MP4 пока не читается. Перегоните файл в MP4, M4A или MP3 (или установите "
            "ffmpeg)");
}

TEST_F(FileJobsTest, DuplicatesOfOpenJobsAreSkipped) {
  std::unique_lock hold(host->long_job);  // keeps the first job from finishing
  fs::path path = tone("a.wav");
  // A path given twice in one call counts once, just like one that is already in the list from an
  // earlier call.
  EXPECT_EQ(add_media_files(*host, {path, path}, false), 1u);
  size_t events = host->events("media").size();
  EXPECT_EQ(add_media_files(*host, {path}, false), 0u);
  EXPECT_EQ(host->events("media").size(), events);  // nothing added, nothing sent
  hold.unlock();
  EXPECT_EQ(host->wait_final(1), "done");
  // Only open jobs block a path. Once the first is done, the same file can be queued again and
  // gets id 2.
  EXPECT_EQ(add_media_files(*host, {path}, false), 1u);
  EXPECT_EQ(host->wait_final(2), "done");
}

TEST_F(FileJobsTest, StagesFilesBesideAndHistory) {
  // The spaces around the first text must be trimmed and the empty segment dropped from every
  // output.
  host->segments = {{" Привет мир. ", 0, 1.5}, {"", 1.5, 2}, {"Второй", 3, 4.25}};
  host->recognise = [this](std::span<const float> samples, const MediaAudioProgress& progress,
                           const CancelFlag&) -> Result<std::vector<TranscriptSegment>> {
    EXPECT_NEAR(double(samples.size()), 16000.0, 1200.0);
    // Progress events closer than 250 ms to the last one are held back, so the clock moves on
    // before this one is reported.
    host->sim.clock.advance(300ms);
    progress(0.5);
    return host->segments;
  };
  // Only the last extension is replaced, so both outputs and the title keep "talk.part2".
  fs::path path = tone("talk.part2.mp4");
  ASSERT_EQ(add_media_files(*host, {path}, true), 1u);
  ASSERT_EQ(host->wait_final(1), "done");
  // The second "queued" is the wait for the long-job lock, between decoding and recognition.
  EXPECT_EQ(host->stages_of(1),
            (std::vector<std::string>{"queued", "preparing", "queued", "transcribing", "done"}));
  MediaJobInfo done = job(1);
  EXPECT_EQ(done.result, "Привет мир. Второй");
  EXPECT_TRUE(done.has_segments);
  EXPECT_EQ(done.txt, file("talk.part2.txt").string());
  EXPECT_EQ(done.srt, file("talk.part2.srt").string());
  EXPECT_EQ(test::read_file(file("talk.part2.txt")), "Привет мир.\n\nВторой\n");
  // Numbers are given after empty segments are dropped: the third segment becomes subtitle 2.
  EXPECT_EQ(test::read_file(file("talk.part2.srt")),
            "1\n00:00:00,000 --> 00:00:01,500\nПривет мир.\n\n"
            "2\n00:00:03,000 --> 00:00:04,250\nВторой\n");
  std::vector<Entry> history = host->history();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].source, "file");
  EXPECT_EQ(history[0].title, "talk.part2");
  // The length is the end of the last segment, 4.25, and not the sum of the spoken stretches.
  EXPECT_EQ(history[0].seconds, 4.25f);
  // The date comes from the simulated clock, which is what makes an exact comparison possible.
  EXPECT_EQ(history[0].date, host->sim.clock.unix_seconds());
  EXPECT_EQ(host->recognitions()[0].language, "ru");
}

TEST_F(FileJobsTest, NoSpeechEndsDoneWithoutHistory) {
  host->segments = {};
  fs::path path = file("movie");
  // With no extension to go by, ffmpeg has to be told the container through "-f wav".
  ASSERT_TRUE(test::make_media(path, "-f lavfi -i sine=d=1 -f wav"));
  // A name without an extension is no media file; a folder holding it neither.
  EXPECT_EQ(add_media_files(*host, {path}, true), 0u);
  fs::path renamed = file("movie.wav");
  // The bytes stay the same and only the name changes, which shows that files are picked by
  // extension.
  fs::rename(path, renamed);
  ASSERT_EQ(add_media_files(*host, {renamed}, true), 1u);
  ASSERT_EQ(host->wait_final(1), "done");
  EXPECT_EQ(job(1).result, "");
  EXPECT_FALSE(job(1).has_segments);
  // Both files are written even without speech: the subtitles are empty and the text is a single
  // line end. Only the history entry is left out.
  EXPECT_EQ(test::read_file(file("movie.srt")), "");
  EXPECT_EQ(test::read_file(file("movie.txt")), "\n");
  EXPECT_TRUE(host->history().empty());
}

TEST_F(FileJobsTest, Failures) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"no engine", [&] { host->engine_loaded = false; },
       "Модель распознавания не скачана. Откройте «Диктовка» и скачайте модель"},
      {"recognition fails",
       [&] {
         host->recognise = [](auto, auto&, auto&) -> Result<std::vector<TranscriptSegment>> {
           return err("сбой распознавания");
         };
       },
       "сбой распознавания"},
      {"cannot write beside",
       [&] {
         // The folder goes away while the file is recognised: nothing can be written there.
         host->recognise = [&](auto, auto&, auto&) -> Result<std::vector<TranscriptSegment>> {
           // A rename makes the write fail for every user, root included, which permission bits
           // would not.
           fs::rename(host->dir.path() / "media", host->dir.path() / "gone");
           return host->segments;
         };
       },
       "Не удалось сохранить .txt и .srt рядом с файлом: нет доступа к папке"},
  };
  uint64_t id = 0;
  for (const Case& c : cases) {
    // The host is shared by all cases, so what the last one changed is put back before `arrange`
    // makes its own change.
    host->engine_loaded = true;
    host->recognise = nullptr;
    c.arrange();
    ++id;
    // Ids 1, 2 and 3 give "a.wav", "b.wav" and "c.wav", so no case meets the file of another.
    fs::path path = tone(std::string(1, char('a' + id - 1)) + ".wav");
    ASSERT_EQ(add_media_files(*host, {path}, true), 1u) << c.name;
    EXPECT_EQ(host->wait_final(id), "failed") << c.name;
    EXPECT_EQ(job(id).error, c.error) << c.name;
  }
  // This covers the last case too: its speech was recognised, yet a job that cannot write its
  // files saves no history.
  EXPECT_TRUE(host->history().empty());
}

// Subtitles or a text the user already has beside the video stay as they are: the job writes
// the first pair of free names and says which.
TEST_F(FileJobsTest, FilesAlreadyBesideTheSourceAreNeverReplaced) {
  struct Case {
    std::vector<std::string> present;  // the user's files beside "<stem>.mp4"
    std::string written;               // the stem of the pair the job writes
  };
  // Both outputs share one number, so a lone "a.srt" moves the text to "a-2" as well. For "c" the
  // number 2 is half taken by "c-2.txt", so the pair goes to 3.
  const Case cases[] = {
      {{"a.srt"}, "a-2"},
      {{"b.txt"}, "b-2"},
      {{"c.srt", "c.txt", "c-2.txt"}, "c-3"},
  };
  uint64_t id = 0;
  for (const Case& c : cases) {
    for (const std::string& name : c.present) test::write_file(file(name), "user's " + name);
    // The stem is the first character of the name, so the cases have to keep to one-letter stems.
    const std::string stem = c.present.front().substr(0, 1);
    ASSERT_EQ(add_media_files(*host, {tone(stem + ".mp4")}, true), 1u);
    ASSERT_EQ(host->wait_final(++id), "done") << stem;
    for (const std::string& name : c.present) {
      EXPECT_EQ(test::read_file(file(name)), "user's " + name);
    }
    EXPECT_EQ(job(id).srt, file(c.written + ".srt").string());
    EXPECT_EQ(job(id).txt, file(c.written + ".txt").string());
    EXPECT_EQ(test::read_file(file(c.written + ".txt")), "Привет мир.\n");
    EXPECT_NE(test::read_file(file(c.written + ".srt")).find("Привет мир."), std::string::npos);
  }
}

// A pipe named like a media file is refused at once: reading it would wait for a writer for
// good and hold the only file worker, so the next file would never be transcribed.
TEST_F(FileJobsTest, APipeNamedLikeMediaFailsAndTheNextFileGoesOn) {
  const fs::path pipe = file("stuck.mp3");
  // mkfifo does not create missing folders, and nothing has made this one yet.
  fs::create_directories(pipe.parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(add_media_files(*host, {pipe, tone("next.wav")}, false), 2u);
  // An empty answer means that the job reached no final stage in time.
  const std::string first = host->wait_final(1);
  if (first.empty()) {
    // Whatever blocked on the pipe is let go, so the test ends.
    int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    // A non-blocking open for writing succeeds only if a reader is there. Closing it at once gives
    // that reader an end of file.
    if (fd >= 0) ::close(fd);
  }
  // Checked after the pipe is let go and not before, since a failed ASSERT leaves the test and
  // goes on to the fixture's cleanup.
  ASSERT_EQ(first, "failed") << "the worker is stuck on the pipe";
  EXPECT_EQ(job(1).error, "Это не обычный файл (канал или устройство): его нельзя прочитать");
  EXPECT_EQ(host->wait_final(2), "done");
}

// Files added while the speech model is still loading wait for it instead of failing; a job
// cancelled during the wait ends cancelled.
TEST_F(FileJobsTest, JobsWaitForAModelThatIsStillLoading) {
  host->engine_loaded = false;
  host->model_loading = true;
  ASSERT_EQ(add_media_files(*host, {tone("early.wav")}, false), 1u);
  // Makes sure that the job has begun to wait before the model appears. The counter keeps growing,
  // so the second half waits for 2.
  ASSERT_TRUE(host->wait_until([&] { return host->load_waits.load() == 1; }));
  EXPECT_FALSE(is_final(job(1).stage));
  // Loaded is set before loading is cleared. In the other order the worker could see a model that
  // is neither, and fail the job.
  host->engine_loaded = true;
  host->model_loading = false;
  EXPECT_EQ(host->wait_final(1), "done");
  EXPECT_EQ(job(1).result, "Привет мир.");

  host->engine_loaded = false;
  host->model_loading = true;
  ASSERT_EQ(add_media_files(*host, {tone("later.wav")}, false), 1u);
  ASSERT_TRUE(host->wait_until([&] { return host->load_waits.load() == 2; }));
  cancel_job(*host, 2);
  EXPECT_EQ(host->wait_final(2), "cancelled");
  // With the threads joined no late recognition can come, so the single one counted belongs to the
  // first job.
  host->state.threads.join_all();
  EXPECT_EQ(host->recognitions().size(), 1u);
}

TEST_F(FileJobsTest, CancelWhileWaitingForTheLongJobLock) {
  std::unique_lock hold(host->long_job);  // a meeting track is being transcribed
  fs::path path = tone("wait.wav");
  ASSERT_EQ(add_media_files(*host, {path}, false), 1u);
  // The third stage is the second "queued": decoding is over and the job stands before the lock
  // held above.
  ASSERT_TRUE(host->wait_until([&] { return host->stages_of(1).size() >= 3; }));
  EXPECT_EQ(job(1).stage, JobStage::Queued);
  // Cancelled while the lock is still held; after the unlock the job could already have started
  // recognition.
  cancel_job(*host, 1);
  hold.unlock();
  EXPECT_EQ(host->wait_final(1), "cancelled");
  host->state.threads.join_all();
  EXPECT_TRUE(host->recognitions().empty());
  EXPECT_EQ(job(1).error, std::nullopt);
}

TEST_F(FileJobsTest, CancelDuringRecognitionSaysCancelled) {
  host->recognise = [this](auto, auto&,
                           const CancelFlag& cancel) -> Result<std::vector<TranscriptSegment>> {
    // Called on the job's own thread in the middle of recognition. The flag passed to the
    // recogniser is the one cancel_job raises, so it reads true at once.
    cancel_job(*host, 1);
    EXPECT_TRUE(cancel->load());
    // The job is already in a final stage by now, so this error must not turn it into a failed one
    // or be stored.
    return err("aborted");
  };
  ASSERT_EQ(add_media_files(*host, {tone("c.wav")}, false), 1u);
  EXPECT_EQ(host->wait_final(1), "cancelled");
  EXPECT_EQ(job(1).error, std::nullopt);
}

TEST_F(FileJobsTest, HistoryKeeps2000Entries) {
  uint64_t id = 0;
  {
    MediaJob j = new_media_job(host->state, kFileJob, "/x.mp4", "ru", false);
    id = j.info.id;
    // The job goes straight into the list with no worker behind it, so finish_job can be called
    // from the test itself.
    host->state.jobs.lock()->push_back(std::move(j));
  }
  // Fills the history to its limit with dates 0 to 1999. The new entry goes in front and pushes
  // out date 0, which leaves date 1 at the end.
  for (int i = 0; i < 2000; ++i) host->push_history(Entry{i, "old"});
  finish_job(*host, id, {{"новое", 0, 2}}, kFileJob, false, std::nullopt, std::nullopt);
  std::vector<Entry> history = host->history();
  ASSERT_EQ(history.size(), 2000u);
  EXPECT_EQ(history.front().text, "новое");
  EXPECT_EQ(history.back().date, 1);
}

// A file from a Windows archive, its name in windows-1251 bytes: the job opens the file by its
// bytes, its title is text, and the history saved with it loads back whole.
TEST_F(FileJobsTest, AFileNameInAnotherEncodingKeepsTheHistoryAcrossARestart) {
  const std::string cp1251_name = "\xC7\xE0\xEF\xE8\xF1\xFC 1";  // "Запись 1"
  // Each of the six bytes that are not valid UTF-8 becomes one replacement sign, while the space
  // and the digit stay.
  const std::string replaced = "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD 1";
  host->segments = {{"Текст записи", 0, 2}};
  fs::path path = tone(cp1251_name + ".wav");
  ASSERT_EQ(add_media_files(*host, {path}, true), 1u);
  ASSERT_EQ(host->wait_final(1), "done");
  // The source keeps the raw bytes, as the replaced title could not be used to open the file.
  EXPECT_EQ(job(1).source, path.string());
  EXPECT_EQ(job(1).title, replaced);
  EXPECT_TRUE(fs::exists(file(cp1251_name + ".txt")));

  FakeClock clock;
  const fs::path data = host->dir.path() / "data";
  {
    DataStore store = load_data_files(data, clock);
    // An older entry is there to show that the odd name does not cost the user the rest of the
    // history.
    store.history = {Entry{5, "раньше"}};
    push_history_entry(store, host->history().at(0));
    // Writes go on in the background, so they have to be finished before the files are loaded
    // again.
    wait_for_history_writes(store);
  }
  DataStore reloaded = load_data_files(data, clock);
  ASSERT_EQ(reloaded.history.size(), 2u);
  EXPECT_EQ(reloaded.history[0].text, "Текст записи");
  EXPECT_EQ(reloaded.history[0].title, replaced);
  EXPECT_EQ(reloaded.history[1].text, "раньше");
  for (const auto& e : fs::directory_iterator(data)) {
    EXPECT_FALSE(e.path().filename().string().starts_with("history.json.bad")) << e.path();
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Ten minutes of generated speech go through decoding and a recogniser that reports progress
// per chunk, and end as ".txt" and ".srt" beside the file.
TEST_F(FileJobsTest, TenMinutesOfSpeechBecomeTextAndSubtitles) {
  fs::path phrase = host->dir.path() / "phrase.wav";
  std::string speak = "espeak-ng -v ru -w '" + phrase.string() + "' 'Проверка расшифровки.'";
  ASSERT_EQ(std::system(speak.c_str()), 0);
  fs::path talk = file("lecture.flac");
  // The phrase is looped without end and cut at 600 seconds.
  ASSERT_TRUE(test::make_media(talk, "-stream_loop -1 -i '" + phrase.string() + "' -t 600"));
  // Moves the simulated clock past the 250 ms limit with every event, so that progress reports get
  // through.
  host->advance_per_event = 300ms;
  host->recognise = [](std::span<const float> samples, const MediaAudioProgress& progress,
                       const CancelFlag&) -> Result<std::vector<TranscriptSegment>> {
    std::vector<TranscriptSegment> out;
    double seconds = double(samples.size()) / 16000.0;
    for (int chunk = 0; chunk < 10; ++chunk) {
      progress((chunk + 1) / 10.0);
      // Chunks start a minute apart, so the tenth runs from 540 to 542 seconds, which is 00:09:00
      // to 00:09:02 in the subtitles.
      out.push_back({"Проверка расшифровки.", chunk * 60.0, chunk * 60.0 + 2.0});
    }
    EXPECT_NEAR(seconds, 600.0, 1.0);
    return out;
  };
  ASSERT_EQ(add_media_files(*host, {talk}, true), 1u);
  ASSERT_EQ(host->wait_final(1), "done");
  std::vector<double> shown;
  for (const auto& list : host->events("media")) {
    // Stages without a measure carry null. This job is the only one, so it is the first in every
    // list sent.
    if (!list[0]["progress"].is_null()) shown.push_back(list[0]["progress"]);
  }
  ASSERT_GE(shown.size(), 5u);
  // The recogniser ends with 1.0, but progress stops at 0.99 until the job is done.
  EXPECT_EQ(shown.back(), 0.99);
  EXPECT_NE(test::read_file(file("lecture.txt")).find("Проверка расшифровки."), std::string::npos);
  EXPECT_NE(test::read_file(file("lecture.srt")).find("10\n00:09:00,000 --> 00:09:02,000\n"),
            std::string::npos);
}

}  // namespace
}  // namespace morvane
