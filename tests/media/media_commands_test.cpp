/*
 * Runs the media commands by name against a scripted host and checks their replies, the events
 * sent and the files left on disk. A test first sets fields of the host (engine, AI answers,
 * dialog answers, paths), then calls a command, which decodes its JSON arguments before running.
 * Jobs that run in the background are awaited through the host, so a test looks at the job list
 * only after the wait. Finished jobs can also be put straight into the shared state, which lets
 * export, summary and translation be tested without any recognition. The DaVinci tests add script
 * paths under the temporary folder to the same setup.
 */
#include "media/media_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>

#include "media/davinci.h"
#include "media/file_jobs.h"
#include "media/inbox.h"
#include "media/job_queue.h"
#include "media/media_output.h"
#include "media/media_state.h"
#include "media/scripted_host.h"
#include "util/i18n.h"
#include "util/log.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class MediaCommandsTest : public ::testing::Test {
 protected:
  // The host is built by its member initializer before this body runs, so the commands are made
  // over a live host.
  MediaCommandsTest() {
    for (CommandSpec& spec : media_commands(host)) table.push_back(std::move(spec));
  }
  // Background work is stopped while the host still exists; the members are destroyed only after
  // this body.
  ~MediaCommandsTest() override { stop_media(host->state); }
  // Takes the same two steps for each command: decode against the declared arguments, then run. A
  // decoding error comes back as an ordinary failed reply, so a test can't tell it from a failure
  // inside the command except by its text.
  CommandReply call(std::string_view name, Json args = Json::object()) {
    for (const CommandSpec& spec : table) {
      if (spec.name != name) continue;
      Result<CommandArgs> decoded = decode_command_args(spec.name, spec.args, args);
      if (!decoded) return err(decoded.error());
      return spec.run(*decoded);
    }
    return err("no command");
  }
  // A finished job with these segments (and, without segments, this result).
  uint64_t finished(std::vector<TranscriptSegment> segments, std::optional<std::string> title,
                    std::optional<std::string> result = std::nullopt) {
    MediaJob job = new_media_job(host->state, kFileJob, "/x.mp4", "ru", false);
    job.info.stage = JobStage::Done;
    job.info.title = std::move(title);
    job.info.result = std::move(result);
    job.segments = std::move(segments);
    // The id is read before the job is moved into the list, and it is what the commands take to
    // find the job.
    uint64_t id = job.info.id;
    host->state.jobs.lock()->push_back(std::move(job));
    return id;
  }

  std::shared_ptr<test::ScriptedHost> host = std::make_shared<test::ScriptedHost>();
  CommandTable table;
};

TEST_F(MediaCommandsTest, QueueCommands) {
  // With no engine a queued file ends as failed, which gives the test a final stage to wait for
  // without real audio.
  host->engine_loaded = false;
  host->shared.live_settings.prefer_author_subs = false;
  EXPECT_EQ(call("media_add_links", {{"text", "nothing here"}})->get<int>(), 0);
  EXPECT_EQ(host->events("media").size(), 1u);  // sent even when nothing was added
  test::write_file(host->dir.path() / "m" / "a.mp3", "");
  // The folder is walked off the caller's thread: the answer comes before the jobs do.
  EXPECT_EQ(*call("media_add_files", {{"paths", {(host->dir.path() / "m").string()}}}), nullptr);
  // The text without links made no job, so the first file gets id 1.
  EXPECT_EQ(host->wait_final(1), "failed");
  Json jobs = *call("media_jobs");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["stage"], "failed");
  // Cancelling an id that no job has is accepted and changes nothing.
  EXPECT_EQ(*call("media_cancel", {{"id", 77}}), nullptr);
  // Without an id the command clears the finished jobs, here the single failed one.
  EXPECT_EQ(*call("media_remove"), nullptr);
  EXPECT_TRUE(call("media_jobs")->empty());
  EXPECT_FALSE(call("media_cancel", {{"id", "x"}}));
}

// The pages' bridge waits for no folder walk: the reply comes while the job list is held
// (as a walk of a folder with thousands of entries would hold the caller), and the jobs follow.
TEST_F(MediaCommandsTest, AddingFilesAnswersBeforeTheFolderIsWalked) {
  host->engine_loaded = false;
  for (const char* name : {"a.mp3", "b/c.wav", "d.txt"}) {
    test::write_file(host->dir.path() / "big" / name, "");
  }
  // The lock sits behind a pointer so that it can be released in the middle of the test, before
  // its scope ends.
  auto held = std::make_unique<Guarded<std::vector<MediaJob>>::Locked>(host->state.jobs.lock());
  auto reply = std::async(std::launch::async, [this] {
    return call("media_add_files", {{"paths", {(host->dir.path() / "big").string()}}});
  });
  const bool answered = reply.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Released before the assertion can leave the test: the future from std::async waits for its
  // task when destroyed, and a command stuck on this lock would then hang the test instead of
  // failing it.
  held.reset();
  ASSERT_TRUE(answered) << "the command waited for the walk";
  EXPECT_EQ(*reply.get(), nullptr);
  // Two of the three files are media, one of them in a subfolder, so the last job has id 2; d.txt
  // gets none.
  EXPECT_EQ(host->wait_final(2), "failed");
  EXPECT_EQ(media_jobs_snapshot(host->state).size(), 2u);
}

TEST_F(MediaCommandsTest, PickFilesOrAFolder) {
  host->engine_loaded = false;
  test::write_file(host->dir.path() / "f" / "sub" / "b.wav", "");
  test::write_file(host->dir.path() / "f" / "a.ogg", "");
  // Just one answer is prepared, so the second dialog below finds none and counts as cancelled,
  // with 0 files added.
  host->sim.dialogs.answer_open({host->dir.path() / "f"});
  EXPECT_EQ(call("media_pick", {{"folder", true}})->get<int>(), 2);
  EXPECT_EQ(call("media_pick", {{"folder", false}})->get<int>(), 0);  // cancelled
  // Requests are kept in the order the dialogs were opened: index 0 is the folder, index 1 the
  // files.
  auto requests = host->sim.dialogs.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& files = std::get<OpenDialogOptions>(requests[1]);
  EXPECT_EQ(files.kind, OpenDialogKind::Files);
  EXPECT_EQ(files.title, "Видео и аудио");
  ASSERT_TRUE(files.filter);
  EXPECT_EQ(files.filter->extensions.front(), "mp4");
  EXPECT_EQ(files.filter->extensions.back(), "wma");
  EXPECT_EQ(files.filter->extensions.size(), 21u);
  EXPECT_EQ(std::get<OpenDialogOptions>(requests[0]).title, "Папка с видео и аудио");
}

TEST_F(MediaCommandsTest, Export) {
  // The title holds three characters unfit for a file name. Each becomes an underscore, so
  // "a/b:c?" is offered as "a_b_c_" plus the extension for the kind.
  uint64_t id = finished({{"Привет.", 0, 1}}, "a/b:c?");
  fs::path target = host->dir.path() / "out.srt";
  host->sim.dialogs.answer_save(target);
  EXPECT_EQ(*call("media_export", {{"id", id}, {"kind", "srt_short"}}), true);
  EXPECT_EQ(test::read_file(target), "1\n00:00:00,000 --> 00:00:01,000\nПривет.\n");
  const SaveDialogOptions save = std::get<SaveDialogOptions>(host->sim.dialogs.requests().back());
  EXPECT_EQ(save.default_name, "a_b_c_.srt");
  EXPECT_EQ(save.filter->extensions, (std::vector<std::string>{"srt"}));

  // With no segments the export falls back on the job's result text, and with no title on a
  // translated default name.
  uint64_t untitled = finished({}, std::nullopt, "text");
  {
    // The language holds for this block only; the error text after it is expected in Russian
    // again.
    const InterfaceLanguage english("en");
    EXPECT_EQ(*call("media_export", {{"id", untitled}, {"kind", "other"}}), false);  // cancelled
    EXPECT_EQ(std::get<SaveDialogOptions>(host->sim.dialogs.requests().back()).default_name,
              "Transcript.txt");
    // An unknown job must be refused before the user is asked for a place, so the number of
    // dialogs may not grow.
    size_t dialogs = host->sim.dialogs.requests().size();
    EXPECT_EQ(*call("media_export", {{"id", 999}, {"kind", "txt"}}), false);
    EXPECT_EQ(host->sim.dialogs.requests().size(), dialogs);  // no dialog
  }

  host->sim.dialogs.answer_save(host->dir.path() / "no" / "such" / "dir" / "x.txt");
  fs::create_directories(host->dir.path() / "blocked");
  // The second answer names an existing directory, which can't be written as a file. Answers are
  // used in order, so the first export takes the missing folder and its reply is ignored; the
  // second one must fail.
  host->sim.dialogs.answer_save(host->dir.path() / "blocked");
  (void)call("media_export", {{"id", untitled}, {"kind", "txt"}});
  CommandReply failed = call("media_export", {{"id", untitled}, {"kind", "txt"}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Не удалось сохранить: ")) << failed.error();
}

TEST_F(MediaCommandsTest, Summaries) {
  uint64_t id = finished({{"Текст.", 0, 1}}, "t");
  // Each of these texts should arrive as one event holding the job id and the text, in this order.
  host->summary_progress = {"Читаю часть 1 из 2…", "Читаю часть 2 из 2…", "Собираю выжимку…"};
  host->ai_answers = {"Выжимка"};
  EXPECT_EQ(*call("media_summarize", {{"id", id}}), "Выжимка");
  std::vector<Json> progress = host->events("ai-progress");
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[2], Json::array({id, "Собираю выжимку…"}));

  uint64_t empty = finished({}, "t");
  EXPECT_EQ(call("media_summarize", {{"id", empty}}).error(), "Нет текста");
  host->summaries_available = false;
  // No job has this id, yet the reply is about the missing module: availability is checked before
  // the job is looked up.
  EXPECT_EQ(call("media_summarize", {{"id", 12345}}).error(),
            "Для выжимки скачайте ИИ-модуль в «ИИ и модели» или подключите «Облачный ИИ»");
}

TEST_F(MediaCommandsTest, TranslationsInChunks) {
  std::string p1500(1500, 'a');
  std::string p1200(1200, 'b');
  // Two paragraphs of 1500 with the blank line make 3002 characters and are split; two of 1200
  // make 2402 and stay in one chunk.
  EXPECT_EQ(translation_chunks(p1500 + "\n\n" + p1500).size(), 2u);
  EXPECT_EQ(translation_chunks(p1200 + "\n\n" + p1200),
            (std::vector<std::string>{p1200 + "\n\n" + p1200}));
  // Extra blank lines survive the splitting and joining unchanged.
  EXPECT_EQ(translation_chunks("a\n\n\n\nb"), (std::vector<std::string>{"a\n\n\n\nb"}));

  uint64_t id = finished({{p1500 + ".", 0, 1}, {p1500 + ".", 5, 6}, {"c", 9, 10}}, "t");
  // The long segments need more than one chunk, and each chunk takes one answer. The second answer
  // is a failure, so the whole call fails and the first translated part is not returned.
  host->ai_answers = {"один", "!сбой"};
  EXPECT_EQ(call("media_translate", {{"id", id}, {"language", "de"}}).error(), "сбой");
  // The failed call used up both answers, so the retry needs a fresh pair; the parts are joined by
  // a blank line.
  host->ai_answers = {"один", "два"};
  EXPECT_EQ(*call("media_translate", {{"id", id}, {"language", "de"}}), "один\n\nдва");
  // The host records each request as language, colon, text.
  EXPECT_TRUE(host->translations_asked().back().starts_with("de:"));
  host->translation_available = false;
  EXPECT_EQ(call("media_translate", {{"id", 9999}, {"language", "de"}}).error(),
            "Для перевода скачайте ИИ-модуль в «ИИ и модели» или подключите «Облачный ИИ»");
}

TEST_F(MediaCommandsTest, InboxRequestsAndTheQueueFile) {
  host->engine_loaded = false;
  fs::path inbox = host->services().data_dir() / "inbox";
  fs::path folder = host->dir.path() / "cuts";
  test::write_file(folder / "one.mp4", "");
  test::write_file(folder / "two.wav", "");
  // The entries 5 and null are skipped and the folder is expanded into its two files. The unknown
  // key does no harm.
  test::write_file(inbox / "r1.json",
                   R"({"paths":[")" + folder.string() + R"(", 5, null], "other": 1})");
  // A request that can't be parsed is deleted too, so it is not read again on the next pass.
  test::write_file(inbox / "bad.json", "{not json");
  // The extension is matched by case, so this file is neither read nor removed, and its path adds
  // no third job.
  test::write_file(inbox / "KEEP.JSON", R"({"paths":["/x.mp4"]})");
  // Must exist before the inbox is read in order to catch the line logged there.
  LogRing ring;
  read_inbox_requests(*host);
  EXPECT_FALSE(fs::exists(inbox / "r1.json"));
  EXPECT_FALSE(fs::exists(inbox / "bad.json"));
  EXPECT_TRUE(fs::exists(inbox / "KEEP.JSON"));
  std::vector<MediaJobInfo> jobs = media_jobs_snapshot(host->state);
  ASSERT_EQ(jobs.size(), 2u);
  {
    // Held for this block only, because the queue file written below is made from the same list.
    auto list = host->state.jobs.lock();
    EXPECT_TRUE(list->at(0).save_next);
  }
  std::vector<std::string> log = ring.snapshot();
  // The file worker started by the queued jobs may log after the inbox did.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("inbox: queued 2 files") != std::string::npos;
  }));

  // The link job is placed between two file jobs to show that it is left out while the others keep
  // their order.
  MediaJobInfo link;
  link.id = 9;
  link.kind = "link";
  MediaJobInfo half;
  half.kind = "file";
  half.source = "/a \"b\".mp4";
  half.stage = JobStage::Transcribing;
  half.progress = 0.5;
  MediaJobInfo done;
  done.kind = "file";
  done.source = "/c.mp4";
  done.stage = JobStage::Done;
  done.txt = "/c.txt";
  done.srt = "/c.srt";
  // JSON has no form for NaN, so this progress is expected as null.
  done.progress = std::nan("");
  EXPECT_EQ(file_queue_text({half, link, done}, 1700000000.25),
            R"({"jobs":[{"error":null,"path":"/a \"b\".mp4","progress":0.5,"srt":null,)"
            R"("stage":"transcribing","txt":null},{"error":null,"path":"/c.mp4","progress":null,)"
            R"("srt":"/c.srt","stage":"done","txt":"/c.txt"}],"updated":1700000000.25})");
  // The time stays a floating-point number even when it is whole: 0 is written as 0.0.
  EXPECT_EQ(file_queue_text({}, 0), R"({"jobs":[],"updated":0.0})");
  write_file_queue(*host);
  EXPECT_TRUE(test::read_file(host->services().data_dir() / "file-queue.json")
                  .starts_with(R"({"jobs":[{)"));
  // The temporary name must be gone once the queue file is in place.
  EXPECT_FALSE(fs::exists(host->services().data_dir() / "file-queue.tmp"));
}

TEST_F(MediaCommandsTest, InboxThreadCyclesOnTheClockAndStops) {
  start_inbox_watch(*host);
  ASSERT_TRUE(host->wait_until(
      [&] { return fs::exists(host->services().data_dir() / "file-queue.json"); }));
  // The thread has to be waiting on the simulated clock before time moves. Otherwise the advance
  // could pass before the wait begins, and the next cycle would not come.
  host->sim.clock.await_waiters(1);
  fs::remove(host->services().data_dir() / "file-queue.json");
  host->sim.clock.advance(std::chrono::milliseconds(1500));
  EXPECT_TRUE(host->wait_until(
      [&] { return fs::exists(host->services().data_dir() / "file-queue.json"); }));
  // The fixture and the host stop the same state again when destroyed, so stopping has to work
  // more than once.
  stop_media(host->state);  // returns: the thread was woken and joined
}

class DavinciTest : public MediaCommandsTest {
 protected:
  // The script and output folders lie under the temporary folder, so installing touches no real
  // editor setup. None of them exists yet, nor does the editor program, which is why the first
  // status reports no editor.
  DavinciTest() {
    host->places.scripts_dir = host->dir.path() / "Resolve" / "Scripts" / "Utility";
    host->places.output_dir = host->dir.path() / "Videos" / "Morvane" / "DaVinci";
    host->places.executable = "/opt/morvane/morvane";
    host->places.editor_program = host->dir.path() / "resolve";
  }
  fs::path script() { return *host->places.scripts_dir / "Morvane - Transcribe timeline.lua"; }
  fs::path old_script() {
    return *host->places.scripts_dir / "Morvane - расшифровать таймлайн.lua";
  }
};

TEST_F(DavinciTest, StatusInstallAndUninstall) {
  EXPECT_EQ(call("davinci_status")->dump(),
            R"({"installed":false,"resolve":false,"name":"Morvane - Transcribe timeline"})");
  // The message reflects what was there before the install. Installing creates the scripts folder,
  // so the later status finds the editor and the second install gives the other message.
  EXPECT_EQ(*call("davinci_install"),
            "Готово. Кнопка появится в DaVinci Resolve после его установки.");
  std::string text = test::read_file(script());
  EXPECT_NE(text.find("local LANG = \"ru\""), std::string::npos);
  // Paths go into the script as Lua long strings, where backslashes and quotes need no escaping.
  EXPECT_NE(text.find("[==[" + host->services().data_dir().string() + "]==]"), std::string::npos);
  EXPECT_NE(text.find("[==[/opt/morvane/morvane]==]"), std::string::npos);
  // No placeholder of the template may be left unfilled.
  EXPECT_EQ(text.find("__MORVANE_"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(host->places.output_dir));
  EXPECT_EQ((*call("davinci_status"))["installed"], true);
  EXPECT_EQ((*call("davinci_status"))["resolve"], true);  // the scripts folder's parent exists
  EXPECT_EQ(*call("davinci_install"),
            "Готово. Если DaVinci открыт и кнопки нет в Workspace → Scripts, перезапустите его.");
  EXPECT_EQ(*call("davinci_uninstall"), nullptr);
  EXPECT_FALSE(fs::exists(script()));
  host->places.template_path = host->dir.path() / "missing.lua";
  CommandReply failed = call("davinci_install");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Не получилось: ")) << failed.error();
}

TEST_F(DavinciTest, RefreshFollowsTheLanguageAndMigratesTheOldName) {
  refresh_davinci_script(*host);  // nothing installed: nothing written
  EXPECT_FALSE(fs::exists(script()));
  // A script under the old name counts as installed, so the first refresh replaces it with one
  // under the new name. The later rounds rewrite that one, and German and Japanese fall back to
  // English.
  test::write_file(old_script(), "old");
  for (const char* lang : {"en", "de", "ja"}) {
    host->language = lang;
    refresh_davinci_script(*host);
    EXPECT_FALSE(fs::exists(old_script()));
    EXPECT_NE(test::read_file(script()).find("local LANG = \"en\""), std::string::npos) << lang;
  }
}

TEST_F(DavinciTest, RenderedScriptIsValidLua) {
  // A long string opened with two equals signs closes only at the same mark, so "]]", backslashes
  // and quotes inside the path are harmless.
  host->places.executable = "/opt/with ]] and \\ \"quotes\"/morvane";
  for (const char* lang : {"ru", "en"}) {
    host->language = lang;
    Result<std::string> text = render_davinci_script(*host);
    ASSERT_TRUE(text) << text.error();
    fs::path rendered = host->dir.path() / (std::string(lang) + ".lua");
    test::write_file(rendered, *text);
    // The -p option only parses. The Lua compiler must be installed under this name, or the
    // command returns non-zero and the test fails.
    std::string command = "luac5.4 -p '" + rendered.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << lang;
  }
  // This path holds the closing mark itself and would end the string early, so rendering has to
  // refuse it.
  host->places.executable = "/x]==]y";
  EXPECT_FALSE(render_davinci_script(*host));
}

}  // namespace
}  // namespace morvane
