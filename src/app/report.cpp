/*
 * Builds the diagnostic report and delivers it in one of two ways: send_report writes it to
 * Downloads and opens a mail message, save_report writes it where the user chooses. Both take
 * their facts from the gather callback of ReportEnv, format them with build_report and store the
 * text through write_report. A failed step ends the delivery with its error, except for showing
 * the file in its folder, whose result is ignored.
 */
#include "app/report.h"

#include <charconv>

#include "util/files.h"
#include "util/i18n.h"
#include "util/join.h"
#include "util/json_text.h"
#include "util/log.h"
#include "util/unicode.h"

namespace morvane {

namespace {

constexpr std::string_view kMailSentence = "Отчёт приложен к письму";
constexpr std::string_view kSaveFailed = "Не удалось сохранить: {}";

// White space (Unicode White_Space) removed at both ends.
std::string_view trim(std::string_view text) {
  // Walks whole characters, so a multi-byte one is never cut. `begin` is set once, `end` moves
  // past each character that is not white space: " a b " ends with begin 1 and end 4, which gives
  // "a b". Text of white space alone leaves `begin` unset.
  size_t begin = std::string_view::npos, end = 0, pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = next_char(text, pos);
    if (is_whitespace(c)) continue;
    if (begin == std::string_view::npos) begin = start;
    end = pos;
  }
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, end - begin);
}

// Counts in units of 2^30 bytes with one decimal: 16500000000 bytes read "15.4 ГБ". std::to_chars
// ignores the locale, so the separator is always a point.
std::string memory_text(std::optional<uint64_t> bytes) {
  if (!bytes) return "?";
  char buf[32];
  double gib = static_cast<double>(*bytes) / static_cast<double>(uint64_t{1} << 30);
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, gib, std::chars_format::fixed, 1);
  if (ec != std::errc()) return "?";
  return std::string(buf, end) + " ГБ";
}

// The two slots are reported independently: an empty main slot beside a filled second one reads
// "нет + gigaam".
std::string loaded_engines(const ReportFacts& facts) {
  std::string text = facts.main_engine.value_or("нет");
  if (facts.gigaam_loaded) text += " + gigaam";
  return text;
}

// The settings as pretty JSON, without the user's vocabulary and filler words.
std::string settings_text(const Settings& settings) {
  // Erases from a converted copy, so the caller's settings keep their words. Whatever else
  // settings_to_value puts out is printed, so a new setting with personal text has to be erased
  // here too.
  Json value = settings_to_value(settings);
  if (value.is_object()) {
    value.erase("vocabulary");
    value.erase("parasite_words");
  }
  return to_json_text(value, JsonStyle::pretty);
}

std::string local_file_name(const Clock& clock) {
  std::time_t now = std::chrono::system_clock::to_time_t(clock.wall_now());
  std::tm local{};
  localtime_r(&now, &local);
  return report_file_name(local);
}

Status write_report(const std::filesystem::path& path, std::string_view text) {
  if (Status written = write_file_atomic(path, text); !written) {
    return err(t_format(kSaveFailed, {written.error()}));
  }
  return {};
}

}  // namespace

std::string system_info_line(const SystemFacts& system) {
  // An empty name or version is left out, so that join puts no stray space beside the other one.
  std::vector<std::string> words;
  for (std::string word : {system.os_name(), system.os_version()}) {
    if (!word.empty()) words.push_back(std::move(word));
  }
  return std::string(kReportPlatform) + " " + join(words, " ") + " · " + system.processor_name() +
         " · потоков " + std::to_string(system.processor_count()) + " · память " +
         memory_text(system.total_memory_bytes());
}

std::string build_report(const ReportFacts& facts) {
  std::string out = "Morvane для " + std::string(kReportPlatform) + " " + facts.version + "\n";
  out += facts.system_line;
  out += "\nМодели: " + join(facts.downloaded_models, ", ");
  out += " · загружена: " + loaded_engines(facts);
  out += std::string("\nЛокальный ИИ готов: ") + (facts.local_llm_ready ? "да" : "нет");
  out += "\nКлючи облачного ИИ: ";
  out += facts.providers_with_keys.empty() ? "нет" : join(facts.providers_with_keys, ", ");
  // A list that cannot be read and an empty one look the same here: nothing follows the heading.
  out += "\nМикрофоны: " + (facts.microphones ? join(*facts.microphones, "; ") : "");
  out += "\nОшибка сочетаний: " + facts.hotkey_error.value_or("нет");
  out += "\n\nНастройки:\n" + settings_text(facts.settings);
  out += "\n\nЖурнал:\n" + join(facts.log_lines, "\n");
  out += "\n\nВидеокарта:\n" + facts.gpu_report;
  return out;
}

// The name is exact to the minute, so two reports within one minute share it. A time of 09:05 ends
// it with "_09-05.txt".
std::string report_file_name(const std::tm& local_time) {
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M", &local_time);
  return "Morvane-report-" + std::string(stamp) + ".txt";
}

Status send_report(const ReportEnv& env, std::string_view note) {
  auto downloads = env.system.known_folder(KnownFolder::Downloads);
  if (!downloads.ok()) return err(downloads.error());
  // A fresh account may have no Downloads folder yet: make it, as a file manager would.
  std::error_code ec;
  // An existing folder is no error, though the call then returns false; that is why `ec` is tested
  // and not the result.
  std::filesystem::create_directories(*downloads, ec);
  if (ec) return err(t_format(kSaveFailed, {ec.message()}));
  std::filesystem::path path = *downloads / local_file_name(env.clock);

  ReportFacts facts = env.gather();
  std::string report = build_report(facts);
  std::string_view trimmed = trim(note);
  // `report` may be moved from here and is not read again. `trimmed` is a view into `note`, which
  // has to stay alive until the mail body is built.
  std::string file_text =
      trimmed.empty() ? std::move(report) : "Описание:\n" + std::string(trimmed) + "\n\n" + report;
  if (Status written = write_report(path, file_text); !written) return written;
  (void)env.opener.reveal(path);  // a file manager that cannot show it changes nothing

  std::string subject =
      "Morvane " + facts.version + " (" + std::string(kReportPlatform) + "): проблема";
  // With an empty note the text starts with two line breaks; the outer trim removes them and
  // leaves the mail sentence alone. The trimmed view points into a temporary, which lives until
  // `body` has copied it.
  std::string body(trim(std::string(trimmed) + "\n\n" + t(kMailSentence)));
  // Subject and body are encoded separately: a raw "&" in the note would end the body field. The
  // link carries only the note and the mail sentence, while the report itself stays in the saved
  // file.
  std::string link = "mailto:" + env.support_address + "?subject=" + percent_encode(subject) +
                     "&body=" + percent_encode(body);
  if (Status opened = env.opener.open_url(link); !opened) return opened;
  log_line("report: saved to Downloads, mail opened");
  return {};
}

Result<bool> save_report(const ReportEnv& env) {
  SaveDialogOptions options;
  options.default_name = local_file_name(env.clock);
  options.filter = FileFilter{"txt", {"txt"}};
  auto chosen = env.dialogs.save(options);
  if (!chosen.ok()) return err(chosen.error());
  // No path means the user cancelled, which is a result and not an error. The facts are gathered
  // only after a file is chosen, while the suggested name carries the time from before the dialog
  // opened.
  if (!*chosen) return false;
  if (Status written = write_report(**chosen, build_report(env.gather())); !written) {
    return err(written.error());
  }
  (void)env.opener.reveal(**chosen);
  return true;
}

}  // namespace morvane
