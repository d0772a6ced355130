/*
 * Exports, summarises and translates a job's transcript. Each action first asks render_job_output
 * for the text and stops if there is none. Translation alone cuts the text into chunks, sends them
 * one after another and joins the answers in order.
 */
#include "media/media_output.h"

#include "media/job_queue.h"
#include "media/media_events.h"
#include "media/media_state.h"
#include "services/events.h"
#include "text/file_names.h"
#include "util/files.h"
#include "util/i18n.h"
#include "util/unicode.h"

namespace morvane {

namespace {

constexpr std::string_view kNoAiSummary =
    "Для выжимки скачайте ИИ-модуль в «ИИ и модели» или подключите «Облачный ИИ»";
constexpr std::string_view kNoAiTranslation =
    "Для перевода скачайте ИИ-модуль в «ИИ и модели» или подключите «Облачный ИИ»";
constexpr std::string_view kNoText = "Нет текста";
constexpr size_t kChunkLimit = 2499;

std::string export_name(MediaHost& host, uint64_t id) {
  // Works on a snapshot of the list; a job that is gone or has no title gets the general name.
  for (const MediaJobInfo& job : media_jobs_snapshot(host.media_state())) {
    if (job.id == id && job.title) return *job.title;
  }
  return t("Расшифровка");
}

}  // namespace

Result<bool> export_media_job(MediaHost& host, uint64_t id, std::string_view kind) {
  std::optional<std::string> text = render_job_output(host.media_state(), id, kind);
  if (!text) return false;
  // Any kind that does not begin with "srt" is saved as "txt".
  std::string ext = kind.starts_with("srt") ? "srt" : "txt";
  SaveDialogOptions options;
  // A title can hold characters that a file name may not.
  options.default_name = sanitize_file_name(export_name(host, id)) + "." + ext;
  options.filter = FileFilter{ext, {ext}};
  Result<std::optional<std::filesystem::path>> chosen =
      host.services().platform().dialogs->save(options);
  if (!chosen) return err(chosen.error());
  if (!*chosen) return false;
  if (Status written = write_file_atomic(**chosen, *text); !written) {
    return err(t_format("Не удалось сохранить: {}", {written.error()}));
  }
  return true;
}

Result<std::string> summarize_media_job(MediaHost& host, uint64_t id) {
  // Asked before the text is rendered, so a missing model is reported even when the job has no
  // text either.
  if (!host.ai_available(MediaAiTask::Summaries)) return err(std::string(kNoAiSummary));
  std::optional<std::string> text = render_job_output(host.media_state(), id, "txt");
  if (!text) return err(std::string(kNoText));
  return host.summarize(*text, [&host, id](std::string progress) {
    emit(host.services(), AiProgress{id, std::move(progress)});
  });
}

Result<std::string> translate_media_job(MediaHost& host, uint64_t id, std::string_view language) {
  if (!host.ai_available(MediaAiTask::Translation)) return err(std::string(kNoAiTranslation));
  std::optional<std::string> text = render_job_output(host.media_state(), id, "txt");
  if (!text) return err(std::string(kNoText));
  std::string out;
  for (const std::string& chunk : translation_chunks(*text)) {
    Result<std::string> translated = host.translate(chunk, language);
    // One failed chunk drops the parts already translated; no partial text is returned.
    if (!translated) return err(translated.error());
    // Puts back the paragraph break at which the chunks were cut.
    if (!out.empty()) out += "\n\n";
    out += *translated;
  }
  return out;
}

std::vector<std::string> translation_chunks(std::string_view text) {
  std::vector<std::string> chunks;
  size_t last_chars = 0;
  size_t from = 0;
  while (true) {
    size_t at = text.find("\n\n", from);
    std::string_view paragraph = text.substr(from, at == text.npos ? text.npos : at - from);
    size_t chars = count_scalars(paragraph);
    // Paragraphs of 1,000, 1,400 and 200 characters give two chunks: the first two total 2,400 and
    // fit, a third would make 2,600. The empty test lets the first paragraph open a chunk whatever
    // its length and keeps back() valid below.
    if (chunks.empty() || last_chars + chars > kChunkLimit) {
      chunks.emplace_back(paragraph);
      last_chars = chars;
    } else {
      chunks.back() += "\n\n";
      chunks.back() += paragraph;
      last_chars += chars;
    }
    // Tested after the paragraph is stored, so the last one is kept and an empty text yields one
    // empty chunk.
    if (at == text.npos) break;
    from = at + 2;
  }
  return chunks;
}

}  // namespace morvane
