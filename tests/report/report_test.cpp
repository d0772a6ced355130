/*
 * Checks the problem report from its pieces to the two commands that deliver it. Pure functions
 * come first: percent encoding, the system line, the layout and the file name. Then send_report
 * and save_report run against simulated folders, dialogs and opener, with real files in a
 * temporary folder. The fixture's gather function supplies the facts, and the tests call it again
 * to work out the text the file must hold. Throughout, private text must stay out: the vocabulary
 * from the report, and the stored key from both file and mail.
 */
#include <gtest/gtest.h>

#include <variant>

#include "app/report.h"
#include "platform/sim/credential_store.h"
#include "platform/sim/dialogs.h"
#include "platform/sim/opener.h"
#include "platform/sim/system_facts.h"
#include "support/temp_dir.h"
#include "util/log.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Moves on by one character after a hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Encoding goes byte by byte over the UTF-8 text, so "д" becomes two escapes, %D0%B4. A space
// becomes %20 and not "+", since a mail program may show a plus sign as it is.
TEST(Report, PercentEncoding) {
  struct Case {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"a b-c/д", "a%20b-c%2F%D0%B4"},       {"", ""},        {"AZaz09-._~", "AZaz09-._~"},
      {"a+b&c=d?\n", "a%2Bb%26c%3Dd%3F%0A"}, {"ё", "%D1%91"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
}

TEST(Report, SystemLine) {
  sim::SimSystemFacts system;
  sim::SimSystemInfo info;
  info.os_name = "Debian GNU/Linux 12 (bookworm)";
  info.os_version = "6.1.0-18-amd64";
  info.processor_name = "Intel(R) Core(TM) i7";
  info.processor_count = 8;
  // 16 GiB less 100 MiB is 17075011584 bytes; divided by 2^30 that is 15.902, printed as 15.9.
  // Memory is counted in binary units although the label reads ГБ.
  info.total_memory_bytes = (uint64_t{16} << 30) - (uint64_t{100} << 20);
  system.set_info(info);
  EXPECT_EQ(system_info_line(system),
            "Linux Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 · Intel(R) Core(TM) i7 · "
            "потоков 8 · память 15.9 ГБ");

  info.os_version = "";
  info.processor_name = "";
  info.total_memory_bytes = std::nullopt;
  system.set_info(info);
  // Empty parts leave their separators standing, so each field keeps its place in the line;
  // unknown memory turns into a question mark.
  EXPECT_EQ(system_info_line(system),
            "Linux Debian GNU/Linux 12 (bookworm) ·  · потоков 8 · память ?");
}

TEST(Report, FullLayout) {
  ReportFacts facts;
  facts.version = "0.3.1";
  facts.system_line = "Linux X · CPU · потоков 4 · память 8.0 ГБ";
  facts.downloaded_models = {"turbo", "small"};
  facts.main_engine = "turbo";
  facts.gigaam_loaded = true;
  facts.local_llm_ready = true;
  facts.providers_with_keys = {"claude", "gemini"};
  facts.microphones = std::vector<std::string>{"Mic A", "Mic B"};
  facts.hotkey_error = "Alt+1: занято";
  // Given a value on purpose, so that the searches below would find the word if the setting
  // reached the report.
  facts.settings.vocabulary = "Кубернетес, секретное слово";
  facts.log_lines = {"01.02 03:04:05 a", "01.02 03:04:06 b"};
  facts.gpu_report = "GPU\nline 2";

  std::string report = build_report(facts);
  EXPECT_TRUE(
      report.starts_with("Morvane для Linux 0.3.1\n"
                         "Linux X · CPU · потоков 4 · память 8.0 ГБ\n"
                         "Модели: turbo, small · загружена: turbo + gigaam\n"
                         "Локальный ИИ готов: да\n"
                         "Ключи облачного ИИ: claude, gemini\n"
                         "Микрофоны: Mic A; Mic B\n"
                         "Ошибка сочетаний: Alt+1: занято\n"
                         "\n"
                         "Настройки:\n"
                         "{\n"
                         "  \"ai_auto_download\": true,\n"
                         "  \"ai_model\": \"qwen35-4b\",\n"))
      << report;
  // Only the start and the end of the settings block are compared in full; the checks below cover
  // what lies between.
  EXPECT_TRUE(
      report.ends_with("  \"yo_restore\": true\n"
                       "}\n"
                       "\n"
                       "Журнал:\n"
                       "01.02 03:04:05 a\n"
                       "01.02 03:04:06 b\n"
                       "\n"
                       "Видеокарта:\n"
                       "GPU\nline 2"))
      << report;
  // The setting is a float written out as a double, which exposes the nearest float to 0.6. The
  // long digits are the expected text, not a rounding slip.
  EXPECT_NE(report.find("\n  \"sound_volume\": 0.6000000238418579,\n"), std::string::npos);
  EXPECT_NE(report.find("\n  \"glass_transparency\": 0.699999988079071,\n"), std::string::npos);
  EXPECT_EQ(report.find("vocabulary"), std::string::npos);
  EXPECT_EQ(report.find("секретное"), std::string::npos);
  EXPECT_EQ(report.find("parasite_words"), std::string::npos);
  // Each setting starts a line with two spaces and a quote, so counting that pattern counts the
  // settings. A setting added to the program changes this number.
  EXPECT_EQ(count_of(report, "\n  \""), 71u);  // 73 settings less the two left out
}

TEST(Report, EmptyFactsHaveTheirFallbacks) {
  ReportFacts facts;
  facts.version = "0.3.1";
  std::string report = build_report(facts);
  // The headings stay even when there is nothing to list, and the empty model list leaves two
  // spaces before the dot.
  EXPECT_NE(report.find("\nМодели:  · загружена: нет\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nКлючи облачного ИИ: нет\n"), std::string::npos);
  EXPECT_NE(report.find("\nЛокальный ИИ готов: нет\n"), std::string::npos);
  EXPECT_NE(report.find("\nМикрофоны: \n"), std::string::npos);
  EXPECT_NE(report.find("\nОшибка сочетаний: нет\n"), std::string::npos);
  EXPECT_TRUE(report.ends_with("\n}\n\nЖурнал:\n\n\nВидеокарта:\n")) << report;

  // The main engine and gigaam are told separately: with no main engine but gigaam loaded, the
  // line reads "нет + gigaam".
  facts.main_engine = std::nullopt;
  facts.gigaam_loaded = true;
  EXPECT_NE(build_report(facts).find(" · загружена: нет + gigaam\n"), std::string::npos);
  // With gigaam as the main engine and the extra flag off, the name appears once and without a
  // plus.
  facts.main_engine = "gigaam";
  facts.gigaam_loaded = false;
  EXPECT_NE(build_report(facts).find(" · загружена: gigaam\n"), std::string::npos);
}

// tm_year counts from 1900 and tm_mon from 0, so month 2 is March and prints as 03. One-digit
// values are padded, which keeps names in date order when sorted.
TEST(Report, FileName) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 7;
  EXPECT_EQ(report_file_name(tm), "Morvane-report-2026-03-05_14-07.txt");
}

// Holds everything the two commands touch. SetUp makes the Downloads folder and stores one key,
// for openai, so a report must name that provider and no other.
class ReportCommands : public ::testing::Test {
 protected:
  // env() does not pass this ring on, yet log_lines expects to find the line of send_report in it.
  LogRing log_;
  void SetUp() override {
    fs::create_directories(downloads_);
    system_.set_folder(KnownFolder::Downloads, downloads_);
    ASSERT_TRUE(credentials_.write("Morvane/openai", {"openai", kSecret}).ok());
  }

  // The gather function captures the fixture and reads its members at each call, so the result
  // must not outlive the test.
  ReportEnv env() {
    return {.opener = opener_,
            .dialogs = dialogs_,
            .system = system_,
            .clock = clock_,
            .gather = [this] {
              ReportFacts facts;
              facts.version = "0.3.1";
              facts.system_line = system_info_line(system_);
              for (const char* id : {"claude", "openai", "gemini"}) {
                auto stored = credentials_.read(std::string("Morvane/") + id);
                // A read can fail, or succeed and find nothing; only a stored entry puts the
                // provider on the list. The entry itself is not copied into the facts.
                if (stored.ok() && *stored) facts.providers_with_keys.push_back(id);
              }
              return facts;
            }};
  }
  // Works the name out from the clock the commands are given, in local time, so the tests need no
  // fixed date.
  std::string file_name() {
    std::time_t now = std::chrono::system_clock::to_time_t(clock_.wall_now());
    std::tm local{};
    localtime_r(&now, &local);
    return report_file_name(local);
  }
  // Compares only the end of each line, so whatever the log puts in front of the message does not
  // matter.
  int log_lines(const std::string& text) {
    int n = 0;
    for (const auto& line : log_.snapshot()) n += line.ends_with(text);
    return n;
  }

  static constexpr const char* kSecret = "sk-live-0123456789abcdef";
  test::TempDir dir_;
  // Built from dir_, so it has to be declared after it: members are initialised in the order of
  // declaration.
  fs::path downloads_ = dir_ / "Downloads";
  sim::SimOpener opener_;
  sim::SimDialogs dialogs_;
  sim::SimSystemFacts system_;
  sim::SimCredentialStore credentials_;
  FakeClock clock_;
};

TEST_F(ReportCommands, SendWritesTheFileShowsItAndOpensTheMail) {
  ReportEnv e = env();
  ASSERT_TRUE(send_report(e, "  hi \n").ok());
  fs::path file = downloads_ / file_name();
  std::string text = test::read_file(file);
  EXPECT_TRUE(text.starts_with("Описание:\nhi\n\nMorvane для Linux 0.3.1\n")) << text;
  // The note is trimmed, from "  hi \n" to "hi", and stands under its own heading ahead of the
  // unchanged report.
  EXPECT_EQ(text, "Описание:\nhi\n\n" + build_report(e.gather()));
  EXPECT_NE(text.find("Ключи облачного ИИ: openai\n"), std::string::npos);

  auto calls = opener_.calls();
  // The order matters: the file is shown first and the mail opened second, so the user has at hand
  // what the mail asks to attach.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (sim::OpenCall{sim::OpenKind::Reveal, fs::absolute(file).string()}));
  EXPECT_EQ(calls[1].kind, sim::OpenKind::Url);
  // The subject decodes to "Morvane 0.3.1 (Linux): проблема". Spaces, brackets and the colon are
  // escaped as well, so only the "&" before "body" separates the two fields.
  EXPECT_EQ(calls[1].target,
            "mailto:support@morvane.app?subject=Morvane%200.3.1%20%28Linux%29%3A%20"
            "%D0%BF%D1%80%D0%BE%D0%B1%D0%BB%D0%B5%D0%BC%D0%B0&body=" +
                percent_encode("hi\n\nОтчёт приложен к письму"));
  EXPECT_EQ(log_lines("report: saved to Downloads, mail opened"), 1);
  EXPECT_EQ(text.find(kSecret), std::string::npos);
  EXPECT_EQ(calls[1].target.find(kSecret), std::string::npos);

  // Within the same minute, with a blank note: the file is replaced by the report alone and
  // the mail body is the sentence alone.
  ASSERT_TRUE(send_report(e, " \n\t ").ok());
  EXPECT_EQ(test::read_file(file), build_report(e.gather()));
  // One entry in the folder shows that the second report replaced the first and that no temporary
  // file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads_), fs::directory_iterator()), 1);
  EXPECT_TRUE(opener_.calls().back().target.ends_with("&body=" +
                                                      percent_encode("Отчёт приложен к письму")));
}

// A Downloads folder that does not exist yet is made, and the report goes there.
TEST_F(ReportCommands, SendMakesAMissingDownloadsFolder) {
  // Two levels are missing here, "home" and the folder inside it, so the parents must be made as
  // well.
  const fs::path fresh = dir_ / "home" / "Загрузки";
  system_.set_folder(KnownFolder::Downloads, fresh);
  ReportEnv e = env();
  ASSERT_TRUE(send_report(e, "").ok());
  EXPECT_EQ(test::read_file(fresh / file_name()), build_report(e.gather()));
  EXPECT_EQ(opener_.calls().back().kind, sim::OpenKind::Url);
}

TEST_F(ReportCommands, SendFailures) {
  ReportEnv e = env();
  // No Downloads folder known: the resolver's text, nothing written.
  system_.unset_folder(KnownFolder::Downloads);
  auto unknown = send_report(e, "");
  ASSERT_FALSE(unknown.ok());
  // No calls means that the command stopped before both steps, showing the file and opening the
  // mail.
  EXPECT_TRUE(opener_.calls().empty());

  // The folder cannot be made (a file stands in its way), so nothing can be written.
  test::write_file(dir_ / "a file", "x");
  system_.set_folder(KnownFolder::Downloads, dir_ / "a file" / "Downloads");
  auto unwritable = send_report(e, "");
  ASSERT_FALSE(unwritable.ok());
  // Only the prefix is compared, since the rest may be the system's own text and can differ
  // between machines.
  EXPECT_TRUE(unwritable.error().starts_with("Не удалось сохранить: ")) << unwritable.error();
  EXPECT_TRUE(opener_.calls().empty());

  // No mail program: the opener's text; the file stays, no log line.
  system_.set_folder(KnownFolder::Downloads, downloads_);
  opener_.fail_with("no handler for mailto");
  // The opener fails only after the report has been written, which is why this case, unlike the
  // two before it, leaves a file.
  auto no_mail = send_report(e, "note");
  ASSERT_FALSE(no_mail.ok());
  EXPECT_EQ(no_mail.error(), "no handler for mailto");
  EXPECT_TRUE(fs::exists(downloads_ / file_name()));
  EXPECT_EQ(log_lines("report: saved to Downloads, mail opened"), 0);
}

TEST_F(ReportCommands, SaveAsksForTheFile) {
  ReportEnv e = env();
  // Cancelled: false, no file, nothing shown.
  auto cancelled = save_report(e);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(*cancelled);
  EXPECT_TRUE(opener_.calls().empty());

  fs::path chosen = dir_ / "chosen.txt";
  dialogs_.answer_save(chosen);
  auto saved = save_report(e);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(*saved);
  EXPECT_EQ(test::read_file(chosen), build_report(e.gather()));
  // Saving shows the file but opens no mail, so the last call is a Reveal.
  EXPECT_EQ(opener_.calls().back(),
            (sim::OpenCall{sim::OpenKind::Reveal, fs::absolute(chosen).string()}));

  auto requests = dialogs_.requests();
  // The cancelled attempt was recorded too, so the request that led to a file is at index 1.
  ASSERT_EQ(requests.size(), 2u);
  const auto& options = std::get<SaveDialogOptions>(requests[1]);
  EXPECT_EQ(options.default_name, file_name());
  EXPECT_EQ(options.title, "");
  ASSERT_TRUE(options.filter);
  EXPECT_EQ(options.filter->name, "txt");
  EXPECT_EQ(options.filter->extensions, std::vector<std::string>{"txt"});

  // The parent folder does not exist. Unlike send_report with Downloads, save_report does not
  // create it and returns the error.
  dialogs_.answer_save(dir_ / "missing" / "r.txt");
  auto unwritable = save_report(e);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_TRUE(unwritable.error().starts_with("Не удалось сохранить: "));
}

}  // namespace
}  // namespace morvane
