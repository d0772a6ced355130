/*
 * Fetches the local language model and, if missing, the engine that runs it, then makes the model
 * the selected one. The download record in the AI state is both the progress value and the mark
 * that a download is running: it is claimed under its lock, updated while data arrives and cleared
 * at the end, on failure too. The engine comes before the model, and both share one progress
 * scale. Parts already on disk are skipped, so a repeated call continues with what is missing.
 */
#include "ai/llm_download.h"

#include <sodium.h>

#include <fstream>

#include "ai/ai_events.h"
#include "services/events.h"
#include "util/download.h"
#include "util/i18n.h"
#include "util/log.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kServerRefused = "Сервер не отдал файл";
constexpr std::string_view kBrokenOff = "Связь прервалась при скачивании";

using Mapping = std::function<double(double)>;

// Updates the stored state before the event goes out, so a listener that reads the state on the
// event finds this value or a newer one.
void report_progress(AiHost& host, std::string_view id, double value) {
  host.ai_state().download.set(LlmDownloadState{std::string(id), value});
  emit(host.services(), LlmProgress{std::string(id), value});
}

// One streamed download into `dest` (through "<dest>.part"), reporting mapping(fraction)
// whenever the fraction grew by more than 0.5 %. A transfer that stalls for a minute or ends
// short of its announced length counts as broken off.
Status fetch_llm_file(AiHost& host, std::string_view id, const std::string& url,
                      const fs::path& dest, const Mapping& mapping) {
  HttpClient* http = host.services().platform().http;
  if (!http) return err("no network");
  std::error_code ec;
  fs::create_directories(dest.parent_path(), ec);
  if (ec) return err(ec.message());
  double last = 0;
  FileDownload download;
  download.url = url;
  download.dest = dest;
  download.stop = &host.ai_state().stopping;
  download.on_progress = [&](uint64_t done, uint64_t total) {
    // Without an announced length there is no fraction, so nothing is reported and the division by
    // zero is avoided.
    if (total == 0) return;
    double f = static_cast<double>(done) / static_cast<double>(total);
    if (f - last > 0.005) {
      last = f;
      report_progress(host, id, mapping(f));
    }
  };
  std::optional<DownloadError> failed = download_file(*http, download);
  if (!failed) return {};
  switch (failed->failure) {
    case DownloadFailure::Request:
      return err(failed->detail);
    case DownloadFailure::Refused:
      return err(std::string(kServerRefused));
    case DownloadFailure::Write:
      return err(failed->detail);
    default:
      return err(std::string(kBrokenOff));
  }
}

// Reads in blocks of 65536 bytes, so the file's size does not affect memory use. The last, shorter
// read fails although it delivered data, hence the gcount() test: 100000 bytes arrive as 65536 and
// 34464, and the next read ends the loop.
std::string sha256_hex(const fs::path& file) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Downloads the engine archive, checks it against the checksum the program carries and only
// then unpacks it into the folder "llama".
Status fetch_engine(AiHost& host, LocalLlm& local, std::string_view id) {
  const AiConfig& config = host.ai_state().config;
  const fs::path zip = host.services().data_dir() / "llama.zip";
  const fs::path folder = host.services().data_dir() / "llama";
  auto failed = [](std::string_view why) {
    return err(t_format("Не удалось скачать движок ИИ: {}", {std::string(why)}));
  };
  // Without a checksum the archive could not be verified, so the download is not even started.
  if (config.engine_archive_sha256.empty()) return failed(kServerRefused);
  // The engine fills the first 5 % of the bar and the model the rest: half of the model shows as
  // 0.05 + 0.95 * 0.5 = 0.525.
  Status fetched = fetch_llm_file(host, id, config.code_host_base + config.engine_archive_path, zip,
                                  [](double f) { return 0.05 * f; });
  if (!fetched) return failed(fetched.error());
  std::error_code ec;
  if (sha256_hex(zip) != config.engine_archive_sha256) {
    fs::remove(zip, ec);
    return failed(kServerRefused);
  }
  // tar's -C changes into an existing folder and does not create it.
  fs::create_directories(folder, ec);
  if (ec) return err(ec.message());
  ProcessSpec tar{"tar", {"-xf", zip.string(), "-C", folder.string()}, {}, {}, {}, {}, true};
  auto child = host.services().platform().processes->spawn(tar);
  bool unpacked = child && (*child)->wait().success();
  fs::remove(zip, ec);
  // A successful exit of tar is not enough; the engine must also be at the path the rest of the
  // program expects. The archive is gone by now in either case.
  if (!unpacked || !fs::exists(local.engine_path(), ec)) {
    return err(std::string("Не удалось распаковать движок ИИ"));
  }
  return {};
}

Status fetch_local_llm(AiHost& host, std::string_view id) {
  const LocalModel* model = find_local_model(id);
  if (!model) return err(std::string("Неизвестная модель"));
  std::shared_ptr<LocalLlm> local = local_llm(host);
  std::error_code ec;
  if (!fs::exists(local->engine_path(), ec)) {
    Status engine = fetch_engine(host, *local, id);
    if (!engine) return engine;
  }
  if (!local->downloaded(*model)) {
    const AiConfig& config = host.ai_state().config;
    std::string url = config.model_host_base + "/" + std::string(model->repo) + "/resolve/main/" +
                      std::string(model->file);
    Status fetched = fetch_llm_file(host, id, url, local->model_path(*model),
                                    [](double f) { return 0.05 + 0.95 * f; });
    if (!fetched) return err(t_format("Не удалось скачать модель: {}", {fetched.error()}));
  }
  // Small steps are not reported during the transfer, and with both parts on disk there was none,
  // so the end is announced here.
  report_progress(host, id, 1.0);
  return {};
}

}  // namespace

void set_local_llm_model(AiHost& host, std::string_view id) {
  local_llm(host)->select(id);
  host.services().change_settings([&](Settings& s) { s.ai_model = std::string(id); });
  host.services().broadcast_state();
}

Status download_local_llm(AiHost& host, std::string_view id) {
  {
    // Checking and claiming happen under one lock, so two callers cannot both start. The block
    // releases it before the transfer, which writes the same record. A call during a running
    // download returns success without fetching anything, even for another id.
    auto record = host.ai_state().download.lock();
    if (record->has_value()) return {};
    *record = LlmDownloadState{std::string(id), 0.0};
  }
  // Set before the transfer, so that after a failure auto_download_local_llm() can still try
  // again.
  host.services().change_settings([](Settings& s) { s.ai_auto_download = true; });
  log_line("local model download " + std::string(id) + ": started");
  Status fetched = fetch_local_llm(host, id);
  log_line("local model download " + std::string(id) +
           (fetched ? std::string(": done") : ": failed: " + fetched.error()));
  // Cleared before the model is selected, so the state broadcast there no longer carries a running
  // download.
  host.ai_state().download.set(std::nullopt);
  if (fetched) set_local_llm_model(host, id);
  // Sent after success and failure alike; the empty id sets it apart from the reports that name a
  // model.
  emit(host.services(), LlmProgress{"", 1.0});
  return fetched;
}

bool auto_download_local_llm(AiHost& host) {
  Settings settings = host.services().settings();
  if (!settings.ai_auto_download || is_local_llm_ready(host)) return false;
  // An early way out that saves a task; the binding check is the one under the lock in
  // download_local_llm(). True means a task was handed over, not that the model has arrived.
  if (host.ai_state().download.lock()->has_value()) return false;
  host.spawn_task(
      [id = settings.ai_model](AiHost& task_host) { (void)download_local_llm(task_host, id); });
  return true;
}

}  // namespace morvane
