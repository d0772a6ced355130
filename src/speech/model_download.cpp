#include "speech/model_download.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "speech/catalog.h"
#include "speech/engine_loading.h"
#include "store/data_store.h"
#include "util/log.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kServerError = "Сервер моделей не отвечает";
constexpr std::string_view kConnectionBroken = "Связь прервалась при скачивании модели";
constexpr std::string_view kUnknownModel = "Неизвестная модель";
constexpr uint64_t kMiB = 1'048'576;

// The temporary file of one download, created on the first piece of the body.
class PartFile {
 public:
  explicit PartFile(fs::path path) : path_(std::move(path)) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    if (file_) std::fclose(file_);
  }

  Status write(std::string_view bytes) {
    if (!file_) {
      if (Status opened = open(); !opened) return opened;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      return fail("cannot write ");
    }
    return {};
  }

  // Flushes the file to the disk and closes it; an empty body still leaves an (empty) file.
  Status finish() {
    if (!file_) {
      if (Status opened = open(); !opened) return opened;
    }
    bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    Status written = ok ? Status() : fail("cannot write ");
    if (std::fclose(file_) != 0 && written) written = fail("cannot close ");
    file_ = nullptr;
    return written;
  }

  // Drops the file, for a response that was an error page rather than the model.
  void discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    if (created_) fs::remove(path_, ec);
  }

 private:
  Status open() {
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) return fail("cannot create ");
    created_ = true;
    return {};
  }
  Status fail(std::string_view what) const {
    return err(std::string(what) + path_.string() + ": " + std::strerror(errno));
  }

  fs::path path_;
  std::FILE* file_ = nullptr;
  bool created_ = false;
};

Status make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return err("cannot create " + folder.string() + ": " + ec.message());
  return {};
}

// False when the body arrived shorter or longer than the length the server announced. A
// compressed body is counted after decoding, so its length cannot be compared.
bool body_length_matches(const HttpResponse& response, uint64_t received) {
  std::string encoding = response.header("content-encoding");
  if (!encoding.empty() && encoding != "identity") return true;
  std::string length = response.header("content-length");
  if (length.empty()) return true;
  try {
    return std::stoull(length) == received;
  } catch (...) {
    return true;
  }
}

}  // namespace

const SpeechModelSources& default_speech_model_sources() {
  static const SpeechModelSources sources{
      "https://huggingface.co/ggerganov/whisper.cpp/",
      "https://huggingface.co/istupakov/gigaam-v3-onnx/",
  };
  return sources;
}

std::string whisper_model_url(const SpeechModelSources& sources, std::string_view file) {
  return sources.whisper_base + "resolve/main/" + std::string(file);
}

std::string gigaam_file_url(const SpeechModelSources& sources, std::string_view file) {
  return sources.gigaam_base + "resolve/322c3b29492673eb7d0b434bfa9dfb8653e34d02/" +
         std::string(file);
}

ModelDownloadEnv program_model_download_env() {
  return {default_speech_model_sources(), reload_whisper_engine, reload_gigaam_engine};
}

void emit_model_progress(const ModelProgressReporter& reporter, double fraction) {
  reporter.host->emit_event(kModelProgressEvent,
                            nlohmann::ordered_json::array({reporter.model_id, fraction}));
}

Status download_model_file(HttpClient& http, const std::string& url, const fs::path& final_path,
                           uint64_t assumed_total, const ModelProgressReporter* reporter) {
  HttpRequest request;
  request.url = url;
  request.low_speed_bytes = 1;
  request.low_speed_time = kModelDownloadIdleLimit;
  fs::path part_path = final_path;
  part_path += ".part";
  PartFile part(part_path);
  uint64_t announced = 0;
  uint64_t downloaded = 0;
  double last_sent = 0.0;
  std::optional<std::string> write_error;

  auto sink = [&](std::string_view chunk) {
    if (Status written = part.write(chunk); !written) {
      write_error = written.error();
      return false;
    }
    downloaded += chunk.size();
    double total = static_cast<double>(announced ? announced : assumed_total);
    double fraction = static_cast<double>(downloaded) / total;
    if (reporter && fraction - last_sent > 0.005) {
      last_sent = fraction;
      emit_model_progress(*reporter, std::min(fraction, 1.0));
    }
    return true;
  };
  auto progress = [&](uint64_t, uint64_t total) {
    if (total > 0) announced = total;
  };
  Result<HttpResponse> response = http.stream(request, sink, progress);

  if (write_error) return err(*write_error);
  if (!response) {
    // Nothing arrived: the request itself failed, and the client's text says why.
    if (downloaded == 0) return err(response.error());
    log_line("model download: " + url + ": " + response.error());
    return err(std::string(kConnectionBroken));
  }
  if (response->status >= 400 && response->status <= 599) {
    part.discard();
    log_line("model download: " + url + ": HTTP " + std::to_string(response->status));
    return err(std::string(kServerError));
  }
  if (Status finished = part.finish(); !finished) return finished;
  if (!body_length_matches(*response, downloaded)) {
    log_line("model download: " + url + ": body ended after " + std::to_string(downloaded) +
             " bytes");
    return err(std::string(kConnectionBroken));
  }
  std::error_code ec;
  fs::rename(part_path, final_path, ec);
  if (ec) return err("cannot rename " + part_path.string() + ": " + ec.message());
  if (reporter) emit_model_progress(*reporter, 1.0);
  return {};
}

namespace {

Status fetch_gigaam(HttpClient& http, const fs::path& data_dir, const SpeechModelSources& sources,
                    const ModelProgressReporter& reporter) {
  fs::path folder = data_dir / std::string(kGigaAmFolder);
  if (Status made = make_folder(folder); !made) return made;
  if (Status vocab = download_model_file(http, gigaam_file_url(sources, kGigaAmVocabFile),
                                         folder / std::string(kGigaAmVocabFile),
                                         kGigaAmVocabAssumedBytes, nullptr);
      !vocab) {
    return vocab;
  }
  return download_model_file(http, gigaam_file_url(sources, kGigaAmModelFile),
                             folder / std::string(kGigaAmModelFile), kGigaAmSizeMb * kMiB,
                             &reporter);
}

Status fetch_whisper(HttpClient& http, const fs::path& data_dir, const SpeechModelSources& sources,
                     const ModelProgressReporter& reporter) {
  const WhisperModel& model = whisper_model(reporter.model_id);
  if (Status made = make_folder(data_dir); !made) return made;
  return download_model_file(http, whisper_model_url(sources, model.file),
                             data_dir / std::string(model.file), model.size_mb * kMiB, &reporter);
}

bool known_model_id(std::string_view id) {
  if (id == kGigaAmModelId) return true;
  for (const WhisperModel& model : whisper_catalog()) {
    if (model.id == id) return true;
  }
  return false;
}

}  // namespace

Status download_speech_model(SpeechHost& host, std::string_view id, const ModelDownloadEnv& env) {
  // Only catalogue ids are accepted: the id picks the files, it never becomes part of a path.
  if (!known_model_id(id)) return err(std::string(kUnknownModel));
  SpeechState& state = host.speech_state();
  {
    auto downloading = state.downloading.lock();
    if (*downloading) return {};
    *downloading = std::string(id);
  }
  host.broadcast_state();

  ModelProgressReporter reporter{&host, std::string(id)};
  bool gigaam = id == kGigaAmModelId;
  Status fetched = err("no HTTP client");
  if (HttpClient* http = host.http()) {
    fetched = gigaam ? fetch_gigaam(*http, host.data_dir(), env.sources, reporter)
                     : fetch_whisper(*http, host.data_dir(), env.sources, reporter);
  }
  state.downloading.set(std::nullopt);

  if (!fetched) {
    log_line("model download " + std::string(id) + " failed: " + fetched.error());
    host.broadcast_state();
    return fetched;
  }
  host.change_settings([&](Settings& settings) {
    if (gigaam) {
      settings.gigaam = true;
    } else {
      settings.speech_model = std::string(id);
    }
  });
  if (gigaam) {
    env.reload_gigaam(host);
  } else {
    env.reload_whisper(host);
  }
  return {};
}

}  // namespace morvane
