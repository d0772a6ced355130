/*
 * Fetches a speech model into the data folder and then makes it the selected one.
 * download_speech_model claims the single download slot in SpeechState, has fetch_gigaam or
 * fetch_whisper pull the files through download_model_file, and frees the slot again. Only a
 * successful fetch goes on to change the settings and reload the engine through the callbacks in
 * ModelDownloadEnv. The stop flag in the same state ends a transfer from outside.
 */
#include "speech/model_download.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "services/events.h"
#include "speech/catalog.h"
#include "speech/engine_loading.h"
#include "speech/speech_events.h"
#include "speech/speech_state.h"
#include "store/data_store.h"
#include "util/clock.h"
#include "util/download.h"
#include "util/log.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kServerError = "Сервер моделей не отвечает";
constexpr std::string_view kConnectionBroken = "Связь прервалась при скачивании модели";
constexpr std::string_view kUnknownModel = "Неизвестная модель";
// Turns catalogue sizes into assumed byte totals, for example 100 into 104'857'600; its 64-bit
// type keeps the product from wrapping at 4 GiB.
constexpr uint64_t kMiB = 1'048'576;

Status make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return err("cannot create " + folder.string() + ": " + ec.message());
  return {};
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

// The repository names are appended directly, so the trailing slash must be there: a mirror ending
// in "/models/" yields "/models/whisper.cpp/", while one ending in "/models" gives no sources.
std::optional<SpeechModelSources> mirror_speech_model_sources(std::string_view mirror) {
  const bool web = mirror.starts_with("http://") || mirror.starts_with("https://");
  if (!web || !mirror.ends_with('/')) return std::nullopt;
  const std::string base(mirror);
  return SpeechModelSources{base + "whisper.cpp/", base + "gigaam-v3-onnx/"};
}

ModelDownloadEnv program_model_download_env() {
  SpeechModelSources sources = default_speech_model_sources();
  // A malformed value, an empty one included, is logged and leaves the default sources in place,
  // so the download still goes ahead.
  if (const char* mirror = std::getenv(std::string(kModelMirrorVariable).c_str())) {
    if (auto mirrored = mirror_speech_model_sources(mirror)) {
      sources = std::move(*mirrored);
    } else {
      log_line("model download: " + std::string(kModelMirrorVariable) +
               " is no http(s) address ending in \"/\"; the public service is used");
    }
  }
  return {std::move(sources), reload_whisper_engine, reload_gigaam_engine};
}

void emit_model_progress(const ModelProgressReporter& reporter, double fraction) {
  emit(reporter.host->services(), ModelProgress{reporter.model_id, fraction});
}

Status download_model_file(HttpClient& http, const std::string& url, const fs::path& final_path,
                           uint64_t assumed_total, const ModelProgressReporter* reporter,
                           const std::atomic<bool>* stop) {
  double last_sent = 0.0;
  FileDownload download;
  download.url = url;
  download.dest = final_path;
  download.assumed_total = assumed_total;
  download.stop = stop;
  download.idle_limit = kModelDownloadIdleLimit;
  // Sends an event only when the fraction has grown by more than 0.005 since the last one sent.
  // With a total of 1000 bytes, 5 bytes send nothing, 6 send 0.006 and 12 send 0.012. A zero total
  // is divided as 1, and a fraction past 1, possible when the total is only assumed, is sent as
  // 1.0.
  download.on_progress = [&](uint64_t done, uint64_t total) {
    double fraction = static_cast<double>(done) / static_cast<double>(total ? total : 1);
    if (reporter && fraction - last_sent > 0.005) {
      last_sent = fraction;
      emit_model_progress(*reporter, std::min(fraction, 1.0));
    }
  };
  std::optional<DownloadError> failed = download_file(http, download);
  if (!failed) {
    // The last step may be too small for the threshold above, so completion is sent separately.
    if (reporter) emit_model_progress(*reporter, 1.0);
    return {};
  }
  // Request, write and rejection errors reply with their own detail; the others reply with a fixed
  // text and write to the log, where a stop can be told from a broken connection.
  switch (failed->failure) {
    case DownloadFailure::Request:
    case DownloadFailure::Write:
    case DownloadFailure::Rejected:
      return err(failed->detail);
    case DownloadFailure::Refused:
      log_line("model download: " + url + ": " + failed->detail);
      return err(std::string(kServerError));
    case DownloadFailure::Stopped:
      log_line("model download: " + url + ": stopped, the program ends");
      return err(std::string(kConnectionBroken));
    case DownloadFailure::BrokenOff:
      break;
  }
  log_line("model download: " + url + ": " + failed->detail);
  return err(std::string(kConnectionBroken));
}

namespace {

Status fetch_gigaam(HttpClient& http, const fs::path& data_dir, const SpeechModelSources& sources,
                    const ModelProgressReporter& reporter) {
  fs::path folder = data_dir / std::string(kGigaAmFolder);
  if (Status made = make_folder(folder); !made) return made;
  // The vocabulary is fetched without a reporter, since its closing 1.0 would show the model as
  // done before the model file has begun. If it fails, the model file is not requested.
  if (Status vocab = download_model_file(
          http, gigaam_file_url(sources, kGigaAmVocabFile), folder / std::string(kGigaAmVocabFile),
          kGigaAmVocabAssumedBytes, nullptr, &reporter.host->speech_state().stopping);
      !vocab) {
    return vocab;
  }
  return download_model_file(http, gigaam_file_url(sources, kGigaAmModelFile),
                             folder / std::string(kGigaAmModelFile), kGigaAmSizeMb * kMiB,
                             &reporter, &reporter.host->speech_state().stopping);
}

Status fetch_whisper(HttpClient& http, const fs::path& data_dir, const SpeechModelSources& sources,
                     const ModelProgressReporter& reporter) {
  const WhisperModel& model = whisper_model(reporter.model_id);
  if (Status made = make_folder(data_dir); !made) return made;
  return download_model_file(http, whisper_model_url(sources, model.file),
                             data_dir / std::string(model.file), model.size_mb * kMiB, &reporter,
                             &reporter.host->speech_state().stopping);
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
    // Test and claim happen under one lock, so two requests arriving together cannot both start.
    // The lock ends with the block, before the long transfer.
    auto downloading = state.downloading.lock();
    if (*downloading) return {};
    *downloading = std::string(id);
  }
  host.services().broadcast_state();

  ModelProgressReporter reporter{&host, std::string(id)};
  bool gigaam = id == kGigaAmModelId;
  // Stands as the result when the platform has no HTTP client; the slot is then freed as after a
  // failed transfer.
  Status fetched = err("no HTTP client");
  if (HttpClient* http = host.services().platform().http) {
    fetched = gigaam ? fetch_gigaam(*http, host.services().data_dir(), env.sources, reporter)
                     : fetch_whisper(*http, host.services().data_dir(), env.sources, reporter);
  }
  // Emptied on success and failure alike, and before wake_all: a woken waiter checks this slot and
  // would go on waiting if it were still set.
  state.downloading.set(std::nullopt);
  host.services().clock().wake_all();  // the program's end may wait for this download

  if (!fetched) {
    log_line("model download " + std::string(id) + " failed: " + fetched.error());
    host.services().broadcast_state();
    return fetched;
  }
  // GigaAM turns on its own flag and leaves speech_model as it was; a whisper model replaces
  // speech_model and leaves the flag alone.
  host.services().change_settings([&](Settings& settings) {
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

bool wait_for_model_download_end(SpeechState& state, Clock& clock, std::chrono::nanoseconds limit) {
  // Checked once before waiting, so the call returns at once when no download runs, whatever the
  // limit.
  auto ended = [&state] { return !state.downloading.get().has_value(); };
  return ended() || clock.wait_for(limit, ended);
}

}  // namespace morvane
