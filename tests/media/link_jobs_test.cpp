/*
 * Follows link jobs from pasted text to a transcript. Links are picked out of the text, then
 * yt-dlp is run for the author's subtitles, and if there are none it is run for the audio, which
 * is decoded and recognised. Most tests put a bash script in the tool's place and start it as a
 * real process, so arguments, output lines and exit codes pass through real pipes. Snippets have
 * to be written before a link is added, because the job starts in the background. Afterwards the
 * script's log shows which runs took place and in what order.
 */
#include "media/link_jobs.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include "media/decode.h"
#include "media/downloader.h"
#include "media/fixtures.h"
#include "media/job_queue.h"
#include "media/media_state.h"
#include "media/scripted_host.h"
#include "platform/linux/child_process.h"
#include "support/loopback_server.h"
#include "util/i18n.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The fake downloader: records each run's arguments, then runs the snippet the test wrote for
// that kind of run ("subs", "audio", "update" or "help"), numbered runs first ("audio.2.sh").
std::string fake_downloader(const fs::path& dir) {
  // Arguments are logged with a \x1f after each and a line end after the run, so spaces inside
  // them survive. The kind of run is the first match in the `case`, with audio as the rest.
  // Snippets are sourced, so an "exit" in one ends the whole tool; a numbered snippet without it
  // would fall through to the general one.
  return "#!/bin/bash\nD='" + dir.string() +
         "'\n"
         "L=$(printf '%s\\x1f' \"$@\"); printf '%s\\n' \"$L\" >> \"$D/runs\"\n"
         "case \" $* \" in *' -U '*) M=update;; *' --help '*) M=help;; *' --skip-download '*) "
         "M=subs;; *) M=audio;; esac\n"
         "n=$(( $(cat \"$D/$M.count\" 2>/dev/null || echo 0) + 1 )); echo $n > \"$D/$M.count\"\n"
         "[ -f \"$D/$M.$n.sh\" ] && . \"$D/$M.$n.sh\"; [ -f \"$D/$M.sh\" ] && . \"$D/$M.sh\"\n"
         "exit 0\n";
}

class LinkJobsTest : public ::testing::Test {
 protected:
  LinkJobsTest() {
    set_tools_dir(host->state, host->services().data_dir());
    host->launcher = &real;
    // Decides the subtitle languages asked for, "en.*,en" in the runs below.
    host->shared.live_settings.speech_lang = "en";
    // Each event moves the clock past the 250 ms progress limit, so stages reported with a
    // fraction are not held back.
    host->advance_per_event = std::chrono::milliseconds(300);
    fs::create_directories(script_dir);
    EXPECT_TRUE(test::make_tone(audio_fixture, 1.0));
  }
  ~LinkJobsTest() override { stop_media(host->state); }

  void install_tool() {
    fs::path tool = host->services().data_dir() / "bin" / "yt-dlp";
    test::write_file(tool, fake_downloader(script_dir));
    // Without the execute bit the real launcher could not start the script.
    fs::permissions(tool, fs::perms::owner_all);
  }
  void scenario(const std::string& name, const std::string& shell) {
    test::write_file(script_dir / (name + ".sh"), shell);
  }
  std::string audio_ok() {
    // Prints the marked lines that the job asks yt-dlp for. The shell expands $PWD, so FILE names
    // the copy in the folder where the job started the tool.
    return "echo 'TITLE Видео'; echo 'PROGRESS  50.0%'; cp '" + audio_fixture.string() +
           "' ./abc.m4a; echo \"FILE $PWD/abc.m4a\"; exit 0\n";
  }
  // Undoes the script's log: one line per run, each argument closed by \x1f, so empty arguments
  // are kept. An argument with a line end in it would be split into two runs. The result is empty
  // if the tool has not run.
  std::vector<Args> runs() {
    std::vector<Args> out;
    std::string text = test::read_file(script_dir / "runs");
    size_t from = 0;
    while (from < text.size()) {
      size_t nl = text.find('\n', from);
      std::string line = text.substr(from, nl - from);
      Args args;
      size_t a = 0;
      for (size_t b; (b = line.find('\x1f', a)) != std::string::npos; a = b + 1) {
        args.push_back(line.substr(a, b - a));
      }
      out.push_back(args);
      from = nl + 1;
    }
    return out;
  }
  MediaJobInfo job(uint64_t id) {
    for (const MediaJobInfo& j : media_jobs_snapshot(host->state)) {
      if (j.id == id) return j;
    }
    return {};
  }
  fs::path work_dir(uint64_t id) {
    return host->temp_dir() / ("morvane-link-" + std::to_string(id) + "-4242");
  }

  std::shared_ptr<test::ScriptedHost> host = std::make_shared<test::ScriptedHost>();
  RealClock real_clock;
  linux_os::LinuxProcessLauncher real{real_clock};
  // Built from `host`, so it has to stay declared below it.
  fs::path script_dir = host->dir.path() / "script";
  fs::path audio_fixture = host->dir.path() / "fixture.m4a";
};

TEST(LinkTokens, Cases) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"<https://a.test/v?x=1>, and b.test/watch", {"https://a.test/v?x=1", "b.test/watch"}},
      {"a.b abcdefg.h 'http://x' \"https://y\"", {"abcdefg.h", "http://x", "https://y"}},
      {"ftp://host ftp://h.example", {"ftp://h.example"}},
      {"--exec=calc.exe -o.x https://ok.test", {"https://ok.test"}},
      {"one\u00a0two.example.com,three", {"two.example.com"}},
  };
  for (const Case& c : cases) EXPECT_EQ(link_tokens(c.text), c.tokens) << c.text;
}

TEST(DownloaderErrors, Map) {
  struct Case {
    const char* stderr_text;
    const char* message;
    bool site_changed;
  };
  // Letter case does not matter, and the order of the checks does: the second text also says
  // "unavailable" but counts as not found. A text with no known phrase shows its last "ERROR:"
  // line without the prefix. `site_changed` is what makes a job update the tool and try again.
  const Case cases[] = {
      {"ERROR: HTTP Error 404", "Страница не найдена. Проверьте ссылку.", false},
      {"Video unavailable; NOT FOUND", "Страница не найдена. Проверьте ссылку.", false},
      {"Unsupported URL: x", "Этот сайт не поддерживается или ссылка неверная.", false},
      {"Private video", "Это закрытое видео, его нельзя скачать.", false},
      {"Sign in to confirm",
       "Видео доступно только после входа в аккаунт, такое Morvane скачать не может.", false},
      {"This video has been removed",
       "Видео недоступно: удалено или заблокировано в вашем регионе.", false},
      {"Unable to download webpage: TIMED OUT",
       "Нет соединения с сайтом. Проверьте интернет или VPN.", false},
      {"unable to download: HTTP Error 403", "Сайт изменил защиту. Попробуйте ещё раз чуть позже.",
       true},
      {"nsig extraction failed", "Сайт изменил защиту. Попробуйте ещё раз чуть позже.", true},
      {"ERROR: first\nwarning\nERROR: second thing\n", "second thing", false},
      {"", "Не удалось скачать видео.", false},
  };
  for (const Case& c : cases) {
    DownloaderError e = map_downloader_error(c.stderr_text);
    EXPECT_EQ(e.message, c.message) << c.stderr_text;
    EXPECT_EQ(e.site_changed, c.site_changed) << c.stderr_text;
  }
}

// A progress line gives a fraction; anything else, "inf" and "nan" included, gives 0 rather
// than a value the page cannot show.
TEST(DownloaderOutput, ProgressLines) {
  // The percent sign may be missing, so "7" is 0.07. "1e400%" is too large for a double and gives
  // 0, as does text after the sign.
  const std::pair<const char*, double> cases[] = {
      {"42.5%", 0.425}, {" 100 % ", 1.0}, {"7", 0.07}, {"", 0},       {"abc%", 0},
      {"inf%", 0},      {"nan", 0},       {"-inf", 0}, {"1e400%", 0}, {"12%x", 0},
  };
  for (const auto& [text, fraction] : cases)
    EXPECT_DOUBLE_EQ(downloader_progress(text), fraction) << text;
}

TEST(DownloaderArgs, Languages) {
  // "auto" asks for three languages. The patterns also take in regional variants such as "en-US".
  EXPECT_EQ(subtitle_languages("auto"), "ru.*,en.*,uk.*");
  EXPECT_EQ(subtitle_languages("en"), "en.*,en");
}

TEST_F(LinkJobsTest, AuthorSubtitlesServe) {
  install_tool();
  // The file is written to the folder the tool is started in, under the name that "-o
  // subs.%(ext)s" leads to.
  scenario("subs",
           "echo 'TITLE Мой ролик'; printf 'WEBVTT\\n\\n00:01.000 --> 00:02.500\\nHello\\n' > "
           "subs.en.vtt; exit 0\n");
  // The same link twice in one text makes one job.
  ASSERT_EQ(add_media_links(*host, "https://v.test/a https://v.test/a"), 1u);
  ASSERT_EQ(host->wait_final(1), "done");
  // With subtitles found, the job skips the download and the recogniser altogether.
  EXPECT_EQ(host->stages_of(1), (std::vector<std::string>{"queued", "fetching", "done"}));
  MediaJobInfo done = job(1);
  EXPECT_TRUE(done.used_subtitles);
  EXPECT_EQ(done.title, "Мой ролик");
  EXPECT_EQ(done.result, "Hello");
  EXPECT_EQ(runs(),
            (std::vector<Args>{{"--skip-download", "--no-playlist", "--write-subs",
                                "--no-write-auto-subs", "--sub-langs", "en.*,en", "--sub-format",
                                "vtt", "--print", "TITLE %(title)s", "--no-simulate", "-o",
                                "subs.%(ext)s", "--", "https://v.test/a"}}));
  EXPECT_EQ(render_job_output(host->state, 1, "srt"), "1\n00:00:01,000 --> 00:00:02,500\nHello\n");
  EXPECT_EQ(host->history().at(0).source, "link");
  // The stage is final before the job's thread has ended, so the folder is checked only after the
  // join.
  host->state.threads.join_all();
  EXPECT_FALSE(fs::exists(work_dir(1)));
}

TEST_F(LinkJobsTest, WithoutSubtitlesTheAudioIsDownloadedAndRecognised) {
  install_tool();
  // A failed subtitle run does not fail the job; it sends it on to the audio.
  scenario("subs", "exit 1\n");
  scenario("audio", audio_ok());
  // A link without a scheme is accepted and reaches the tool unchanged, as the last argument below
  // shows.
  ASSERT_EQ(add_media_links(*host, "v.test/watch"), 1u);
  ASSERT_EQ(host->wait_final(1), "done");
  std::vector<std::string> stages = host->stages_of(1);
  EXPECT_EQ(stages.front(), "queued");
  EXPECT_EQ(stages.back(), "done");
  EXPECT_NE(std::find(stages.begin(), stages.end(), "downloading"), stages.end());
  EXPECT_NE(std::find(stages.begin(), stages.end(), "preparing"), stages.end());
  EXPECT_FALSE(job(1).used_subtitles);
  EXPECT_EQ(job(1).title, "Видео");
  ASSERT_EQ(runs().size(), 2u);
  // The TITLE, PROGRESS and FILE marks come from these templates, and the job reads its title,
  // progress and audio path from the lines they give. The "--" keeps the link from being read as
  // an option.
  EXPECT_EQ(runs()[1],
            (Args{"-f", "bestaudio[ext=m4a]/bestaudio[acodec^=mp4a]/best[ext=mp4]/bestaudio",
                  "--no-playlist", "--no-simulate", "--newline", "--progress",
                  "--progress-template", "download:PROGRESS %(progress._percent_str)s", "--print",
                  "before_dl:TITLE %(title)s", "--print", "after_move:FILE %(filepath)s", "-o",
                  "%(id)s.%(ext)s", "--", "v.test/watch"}));
  EXPECT_NEAR(double(host->recognitions().at(0).samples), 16000.0, 1200.0);
  host->state.threads.join_all();
  EXPECT_FALSE(fs::exists(work_dir(1)));
}

TEST_F(LinkJobsTest, FailuresOfTheAudioRun) {
  host->shared.live_settings.prefer_author_subs = false;
  install_tool();
  struct Case {
    std::string audio;
    std::string error;
  };
  // An exit code of 0 is not enough: without a FILE line there is nothing to decode. The third
  // case downloads well but has no speech, which fails a link job, while a file job ends as done.
  const Case cases[] = {
      {"echo 'ERROR: Private video' >&2; exit 1\n", "Это закрытое видео, его нельзя скачать."},
      {"echo 'PROGRESS x'; exit 0\n", "Не удалось скачать видео."},  // no FILE line
      {"cp '" + audio_fixture.string() + "' a.m4a; echo \"FILE $PWD/a.m4a\"; exit 0\n",
       "В видео не нашлось речи."},
  };
  // Matters only to the third case, as the first two fail before recognition.
  host->segments = {};
  uint64_t id = 0;
  for (const Case& c : cases) {
    scenario("audio", c.audio);
    ++id;
    ASSERT_EQ(add_media_links(*host, "https://v.test/" + std::to_string(id)), 1u);
    EXPECT_EQ(host->wait_final(id), "failed");
    EXPECT_EQ(job(id).error, c.error);
  }
}

TEST_F(LinkJobsTest, SiteChangedUpdatesOnceAndRetriesOnce) {
  host->shared.live_settings.prefer_author_subs = false;
  install_tool();
  // Its "exit 1" keeps the general snippet out of the first run, so the download fails once and
  // works on the second try.
  scenario("audio.1", "echo 'ERROR: HTTP Error 403: Forbidden' >&2; exit 1\n");
  scenario("audio", audio_ok());
  ASSERT_EQ(add_media_links(*host, "https://v.test/x"), 1u);
  ASSERT_EQ(host->wait_final(1), "done");
  std::vector<Args> all = runs();
  // The failed download, the update and the second download.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1], Args{"-U"});
  std::vector<std::string> stages = host->stages_of(1);
  EXPECT_NE(std::find(stages.begin(), stages.end(), "installing"), stages.end());

  fs::remove(script_dir / "audio.sh");
  scenario("audio", "echo 'unable to extract nsig' >&2; exit 1\n");
  ASSERT_EQ(add_media_links(*host, "https://v.test/y"), 1u);
  EXPECT_EQ(host->wait_final(2), "failed");
  EXPECT_EQ(job(2).error, "Сайт изменил защиту. Попробуйте ещё раз чуть позже.");
  // Three runs from each job. A second failure of the same kind ends the job, with no further
  // update.
  EXPECT_EQ(runs().size(), 6u);  // download, update, download
}

TEST_F(LinkJobsTest, CancelKillsTheDownloader) {
  host->shared.live_settings.prefer_author_subs = false;
  install_tool();
  // The progress line brings the job to its downloading stage. With "exec" the sleep takes over
  // the shell's process, so killing the tool leaves no child behind.
  scenario("audio", "echo 'PROGRESS 1%'; exec sleep 30\n");
  ASSERT_EQ(add_media_links(*host, "https://v.test/slow"), 1u);
  // Waits until the tool has spoken, so the cancel meets a running process and not a job still in
  // the queue.
  ASSERT_TRUE(host->wait_until([&] { return job(1).stage == JobStage::Downloading; }));
  auto started = std::chrono::steady_clock::now();
  cancel_job(*host, 1);
  host->state.threads.join_all();
  // Measured on the real clock, since the process is real: the limit of 5 s is far below the 30 s
  // sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(job(1).stage, JobStage::Cancelled);
  EXPECT_EQ(job(1).error, std::nullopt);
  EXPECT_FALSE(fs::exists(work_dir(1)));
}

TEST_F(LinkJobsTest, WeeklySelfUpdateOfTheOwnCopyOnly) {
  host->shared.live_settings.prefer_author_subs = false;
  install_tool();
  scenario("audio", "exit 1\n");
  fs::path tool = host->services().data_dir() / "bin" / "yt-dlp";
  auto age = [&](std::chrono::seconds s) {
    // The age is counted from the simulated clock, the one the job compares the file's time with.
    fs::last_write_time(tool, std::chrono::file_clock::from_sys(host->sim.clock.wall_now() - s));
  };
  // With the clock standing still the age stays at exactly 7 * 86400 = 604800 seconds; one event
  // moving it would tip it over the limit.
  host->advance_per_event = std::chrono::milliseconds(0);
  age(std::chrono::seconds(604'800));  // exactly 7 days: nothing
  ASSERT_EQ(add_media_links(*host, "https://v.test/1"), 1u);
  host->wait_final(1);
  host->state.threads.join_all();
  // The single run is the failed download, so no update was started.
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(LinkJobsTest, OldOwnCopyUpdatesItselfInTheBackground) {
  host->shared.live_settings.prefer_author_subs = false;
  install_tool();
  scenario("audio", "exit 1\n");
  host->advance_per_event = std::chrono::milliseconds(0);
  fs::path tool = host->services().data_dir() / "bin" / "yt-dlp";
  // Eight days, one past the limit.
  fs::last_write_time(tool, std::chrono::file_clock::from_sys(host->sim.clock.wall_now() -
                                                              std::chrono::hours(24 * 8)));
  ASSERT_EQ(add_media_links(*host, "https://v.test/1"), 1u);
  host->wait_final(1);
  // The update runs in the background and may outlast the job, so all threads are joined before
  // the log is read.
  host->state.threads.join_all();
  std::vector<Args> all = runs();
  EXPECT_EQ(std::count(all.begin(), all.end(), Args{"-U"}), 1);
  // The file's time is set to now although this update changed nothing, so the next week is
  // counted from here.
  EXPECT_EQ(std::chrono::file_clock::to_sys(fs::last_write_time(tool)), host->sim.clock.wall_now());
}

// A QuickJS interpreter, when one is found, is handed to every subtitle and audio run, unless the
// tool is a system copy whose help does not list the option (an old release would reject it).
TEST_F(LinkJobsTest, JavaScriptRuntimeGoesToToolsThatTakeIt) {
  const fs::path system_dir = host->dir.path() / "system";
  fs::create_directories(system_dir);
  test::write_file(system_dir / "qjs", "#!/bin/sh\n");
  fs::permissions(system_dir / "qjs", fs::perms::owner_all);
  host->environment["PATH"] = system_dir.string();
  // The option and its value have to come first, ahead of the arguments of the run.
  const Args lead = {"--js-runtimes", "quickjs:" + (system_dir / "qjs").string()};
  struct Case {
    std::string what;
    bool own;
    std::string help;  // the system copy's "--help"
    bool with_runtime;
  };
  // The third help text names only "--no-js-runtimes", which must not be taken for the option
  // itself.
  const Case cases[] = {
      {"own copy", true, "", true},
      {"system copy that lists the option", false,
       "echo '  --js-runtimes RUNTIME[:PATH]   Additional JavaScript runtime'", true},
      {"old system copy", false, "echo '  --no-js-runtimes'; echo '  -U, --update'", false},
  };
  uint64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the own copy left by the first case, so that the later ones use the system's. The
    // log is cleared too, since each case counts its own runs.
    fs::remove_all(host->services().data_dir() / "bin");
    fs::remove(script_dir / "runs");
    if (c.own) {
      install_tool();
    } else {
      test::write_file(system_dir / "yt-dlp", fake_downloader(script_dir));
      fs::permissions(system_dir / "yt-dlp", fs::perms::owner_all);
    }
    scenario("help", c.help + "\nexit 0\n");
    scenario("subs", "exit 1\n");
    scenario("audio", audio_ok());
    ASSERT_EQ(add_media_links(*host, "https://v.test/js" + std::to_string(++id)), 1u);
    ASSERT_EQ(host->wait_final(id), "done");
    std::vector<Args> all = runs();
    // A system copy is asked for its help before the first real run. The own copy is not, so its
    // log holds just the two runs.
    if (!c.own) {
      ASSERT_FALSE(all.empty());
      EXPECT_EQ(all.front(), Args{"--help"});
      all.erase(all.begin());
    }
    ASSERT_EQ(all.size(), 2u);  // subtitles, then audio
    for (const Args& run : all) {
      // The size is checked first, because forming a range of two arguments from a shorter run
      // would be undefined.
      const bool led = run.size() > 2 && Args(run.begin(), run.begin() + 2) == lead;
      EXPECT_EQ(led, c.with_runtime);
      EXPECT_EQ(run.back(), "https://v.test/js" + std::to_string(id));
    }
  }
}

// Starts without any downloader installed, so a link has to fetch one first. A loopback server
// offers the script as the tool's file together with a checksum list.
class ToolDownloadTest : public LinkJobsTest {
 protected:
  ToolDownloadTest() {
    host->shared.live_settings.prefer_author_subs = false;
    http = make_curl_client();
    host->http_client = http.get();
    body = fake_downloader(script_dir);
    // The handlers read `body` and `sums` at the time of the request, so a test can still set the
    // list before it adds a link.
    server.Get("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux",
               [this](const httplib::Request&, httplib::Response& res) {
                 res.set_content(body, "application/octet-stream");
               });
    server.Get("/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS",
               [this](const httplib::Request&, httplib::Response& res) {
                 res.set_content(sums, "text/plain");
               });
    // Replaces only the host of the download address; the paths stay as registered above.
    host->state.tool_host.set(loopback.url(""));
    scenario("audio", audio_ok());
  }
  std::string sha256(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string hex;
    for (unsigned char b : digest) {
      static const char* d = "0123456789abcdef";
      // High half first, in small letters: the byte 0xAF becomes "af".
      hex += d[b >> 4];
      hex += d[b & 15];
    }
    return hex;
  }

  std::unique_ptr<HttpClient> http;
  std::string body;
  std::string sums;
  httplib::Server server;
  // Declared after `server`, so it is destroyed before the server it was built on.
  test::LoopbackServer loopback{server};
};

TEST_F(ToolDownloadTest, FirstLinkFetchesAVerifiedTool) {
  // A line for another file comes first, so the checksum has to be looked up by the file's name
  // and not taken from the top.
  sums = "0000  yt-dlp.exe\n" + sha256(body) + "  yt-dlp_linux\n";
  ASSERT_EQ(add_media_links(*host, "https://v.test/first"), 1u);
  ASSERT_EQ(host->wait_final(1), "done");
  std::vector<std::string> stages = host->stages_of(1);
  ASSERT_GE(stages.size(), 4u);
  // "installing" comes after "fetching": the tool is fetched as part of the job, and then the
  // download goes on by itself.
  EXPECT_EQ((std::vector<std::string>(stages.begin(), stages.begin() + 4)),
            (std::vector<std::string>{"queued", "fetching", "installing", "downloading"}));
  EXPECT_TRUE(fs::exists(host->services().data_dir() / "bin" / "yt-dlp"));
  EXPECT_FALSE(fs::exists(host->services().data_dir() / "bin" / "yt-dlp.part"));
}

TEST_F(ToolDownloadTest, AToolThatFailsItsChecksumIsNeverRun) {
  // A wrong checksum and a list without the file are treated alike: no proof means no tool.
  for (std::string listed : {sha256("something else") + "  yt-dlp_linux\n", std::string()}) {
    sums = listed;
    // Read before the link is added, this is the id that the new job will get.
    uint64_t id = host->state.next_job_id.load();
    ASSERT_EQ(add_media_links(*host, "https://v.test/" + std::to_string(id)), 1u);
    EXPECT_EQ(host->wait_final(id), "failed");
    EXPECT_EQ(job(id).error, "Не удалось скачать загрузчик видео. Проверьте интернет.");
    EXPECT_FALSE(fs::exists(host->services().data_dir() / "bin" / "yt-dlp"));
    EXPECT_FALSE(fs::exists(host->services().data_dir() / "bin" / "yt-dlp.part"));
    // Shows that the fetched bytes were not even started, apart from being removed.
    EXPECT_TRUE(runs().empty());
  }
  host->http_client = nullptr;  // no network
  ASSERT_EQ(add_media_links(*host, "https://v.test/offline"), 1u);
  // The loop above used ids 1 and 2.
  EXPECT_EQ(host->wait_final(3), "failed");
  EXPECT_EQ(job(3).error, "Не удалось скачать загрузчик видео. Проверьте интернет.");
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// The system's downloader against a loopback server that serves an audio file.
TEST_F(LinkJobsTest, SystemDownloaderFetchesFromALoopbackServer) {
  host->shared.live_settings.prefer_author_subs = false;
  // No copy is installed under the data folder, so the search falls to the machine's own yt-dlp,
  // which has to be present for this test.
  host->environment["PATH"] = "/usr/bin:/bin";
  std::string bytes = test::read_file(audio_fixture);
  httplib::Server server;
  server.Get("/talk.m4a", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(bytes, "audio/mp4");
  });
  // Built after the route is registered and destroyed before `server` and `bytes`, which the
  // handler uses by reference.
  test::LoopbackServer loopback(server);
  ASSERT_EQ(add_media_links(*host, loopback.url("/talk.m4a")), 1u);
  ASSERT_EQ(host->wait_final(1), "done") << job(1).error.value_or("");
  EXPECT_EQ(job(1).title, "talk");
  ASSERT_EQ(host->recognitions().size(), 1u);
  EXPECT_NEAR(double(host->recognitions()[0].samples), 16000.0, 1200.0);
  // A system copy is enough, so nothing was fetched into the data folder.
  EXPECT_FALSE(fs::exists(host->services().data_dir() / "bin" / "yt-dlp"));
}

}  // namespace
}  // namespace morvane
