/*
 * Describes the speech models and derives from the data folder whether their files are there.
 * Whisper lookups, paths and status lists all draw on one static table, while GigaAM uses the
 * fixed names from the header. Presence means only that the path exists: neither size nor content
 * is checked, so a partly written file under the final name counts as downloaded.
 */
#include "speech/catalog.h"

#include <system_error>

namespace morvane {

namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw for file system errors; a path that cannot be examined
// counts as absent.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

// The order matters: whisper_model() picks entries by index, 0 for the default and 1 for "small".
// The table is static, so references and pointers to its entries stay valid after the call.
const std::array<WhisperModel, 2>& whisper_catalog() {
  static const std::array<WhisperModel, 2> catalog = {{
      {"turbo", "Точная (Whisper Large v3 Turbo)",
       "Лучшее качество: точная пунктуация, правильно пишет английские слова и названия. Для "
       "диктовки, встреч и видео. Компьютер от 8 ГБ памяти",
       "ggml-large-v3-turbo-q5_0.bin", 547},
      {"small", "Быстрая (Whisper Small)",
       "Легче и быстрее на слабых компьютерах без видеокарты, но ошибается заметно чаще. "
       "Выбирайте, если основная модель тормозит",
       "ggml-small-q5_1.bin", 181},
  }};
  return catalog;
}

const WhisperModel& whisper_model(std::string_view id) {
  return id == "small" ? whisper_catalog()[1] : whisper_catalog()[0];
}

fs::path whisper_model_path(const fs::path& data_dir, std::string_view id) {
  return data_dir / std::string(whisper_model(id).file);
}

std::vector<WhisperModelStatus> list_whisper_models(const fs::path& data_dir) {
  std::vector<WhisperModelStatus> out;
  for (const WhisperModel& model : whisper_catalog()) {
    // The status points into the static table and does not copy the entry.
    out.push_back({&model, file_exists(data_dir / std::string(model.file))});
  }
  return out;
}

// `status.model` must not be null.
void serialize_whisper_model_status(JsonWriter& w, const WhisperModelStatus& status) {
  w.begin_object();
  w.key("id").string(status.model->id);
  w.key("title").string(status.model->title);
  w.key("hint").string(status.model->hint);
  w.key("file").string(status.model->file);
  w.key("size_mb").unsigned_integer(status.model->size_mb);
  w.key("downloaded").boolean(status.downloaded);
  w.end_object();
}

bool gigaam_files_present(const fs::path& data_dir) {
  fs::path folder = data_dir / std::string(kGigaAmFolder);
  return file_exists(folder / std::string(kGigaAmModelFile)) &&
         file_exists(folder / std::string(kGigaAmVocabFile));
}

Status delete_gigaam_files(const fs::path& data_dir) {
  std::error_code ec;
  // A folder that does not exist is no error, so deleting twice succeeds. After a failure part of
  // the contents may already be gone.
  fs::remove_all(data_dir / std::string(kGigaAmFolder), ec);
  if (ec) return err(ec.message());
  return {};
}

void serialize_gigaam_status(JsonWriter& w, const GigaAmStatus& status) {
  w.begin_object();
  w.key("downloaded").boolean(status.downloaded);
  w.key("ready").boolean(status.ready);
  w.key("size_mb").unsigned_integer(status.size_mb);
  w.end_object();
}

}  // namespace morvane
