/*
 * Serves chat requests through a llama-server child process on the loopback interface. complete
 * asks ensure_server for a port and key; that reuses the recorded server, or starts one for the
 * selected model and waits until it is healthy. slot_ holds the recorded server under slot_mu_,
 * which functions ending in _locked expect the caller to hold. start_mu_ is taken before slot_mu_
 * and kept through a whole start, so callers arriving together share one server. A watchdog thread
 * polls slot_, ends a server idle beyond the limit and exits once the slot is empty.
 */
#include "ai/local_llm.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "ai/cloud_chat.h"
#include "text/chars.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/regex.h"
#include "util/threads.h"
#include "util/unicode.h"

namespace morvane {

namespace fs = std::filesystem;
using JsonValue = nlohmann::json;  // members sorted by name, as the servers receive them

namespace {

constexpr std::string_view kNotDownloaded = "ИИ-модуль ещё не скачан. Откройте «ИИ и модели»";
constexpr std::string_view kNoEngine =
    "Движок ИИ не установлен. Скачайте модель в «ИИ и модели» ещё раз";
constexpr std::string_view kCannotStart = "Не удалось запустить движок ИИ";
constexpr std::string_view kLoadFailed =
    "Не удалось загрузить ИИ-модуль. Возможно, не хватает памяти: закройте тяжёлые программы "
    "или выберите модель поменьше";
constexpr std::string_view kTooSlow = "ИИ-модуль слишком долго загружается";
constexpr std::string_view kNoAnswer = "ИИ-модуль не ответил. Попробуйте ещё раз";
constexpr std::string_view kNotJson = "ИИ-модуль вернул непонятный ответ";
constexpr std::string_view kEmpty = "ИИ-модуль вернул пустой ответ";

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

// The path starts with a slash; an empty one gives the bare origin, which start_server passes on
// as the allowed browser origin.
std::string local_url(uint16_t port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// `bytes` random bytes from the system's generator as lower-case hex.
std::string random_hex(size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    // One low byte per draw becomes two digits, high half first: 0xA7 gives "a7", so 8 bytes make
    // 16 characters.
    const auto byte = static_cast<unsigned>(device() & 0xFF);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

constexpr size_t kKeyBytes = 32;

}  // namespace

// The first entry is the fallback for unknown ids, so the order carries meaning. The table is
// static, which keeps the pointers and references handed out by find_local_model and selected
// valid after their locks are released.
const std::array<LocalModel, 3>& local_models() {
  static const std::array<LocalModel, 3> models = {{
      {"qwen35-4b", "Qwen3.5 4B", "рекомендуется",
       "Быстрая и точная: режимы, перевод, правка голосом и выжимки встреч. Подходит большинству "
       "компьютеров",
       "Qwen3.5-4B-Q4_K_M.gguf", "unsloth/Qwen3.5-4B-GGUF", "≈2,7 ГБ", 8},
      {"qwen35-9b", "Qwen3.5 9B", "максимальное качество",
       "Умнее в выжимках длинных встреч и в переводе, но медленнее. Для компьютеров от 16 ГБ "
       "памяти",
       "Qwen3.5-9B-Q4_K_M.gguf", "unsloth/Qwen3.5-9B-GGUF", "≈5,7 ГБ", 16},
      {"qwen3-4b", "Qwen3 4B", "прежняя модель",
       "Прошлое поколение, чуть слабее Qwen3.5 4B. Можно оставить, чтобы не скачивать новую, или "
       "удалить и освободить место",
       "Qwen3-4B-Instruct-2507-Q4_K_M.gguf", "unsloth/Qwen3-4B-Instruct-2507-GGUF", "≈2,5 ГБ", 8},
  }};
  return models;
}

const LocalModel* find_local_model(std::string_view id) {
  for (const LocalModel& m : local_models()) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

unsigned llm_thread_count(unsigned processors) {
  if (processors == 0) return 4;
  // The comparison precedes the subtraction, so a single processor cannot wrap the unsigned value:
  // 1 to 4 give 2, 5 gives 3, 8 gives 6.
  return processors > 4 ? processors - 2 : 2;
}

std::string clean_llm_reply(std::string_view content) {
  // The whole-block alternative stands first and matches as little as possible, so text between
  // two blocks survives. An opening tag that is never closed loses only the tag; the text after it
  // stays.
  static const FixedRegex think(
      [] { return must_compile(R"(<think>[\s\S]*?</think>|</?think>|<\|im_end\|>)"); });
  std::string cleaned = think->replace_all_literal(content, "");
  return std::string(trim_white(cleaned));
}

LocalLlm::LocalLlm(LlmEnv env, fs::path data_dir)
    : env_(std::move(env)), data_dir_(std::move(data_dir)), current_id_(local_models()[0].id) {}

LocalLlm::~LocalLlm() {
  // The flag is set before the wake-up because the watchdog's wait tests it. The thread is joined
  // before the members it uses go away; destroying a thread object that is still joinable would
  // terminate the program.
  stopping_ = true;
  env_.clock.wake_all();
  if (watchdog_.joinable()) watchdog_.join();
  stop_server();
}

fs::path LocalLlm::engine_path() const {
  // Checked anew on each call, so an engine that appears while the program runs is picked up. The
  // data folder path is returned without a check; ready and ensure_server test it themselves.
  if (!env_.config.bundled_engine.empty() && file_exists(env_.config.bundled_engine)) {
    return env_.config.bundled_engine;
  }
  return data_dir_ / "llama" / "llama-server";
}

fs::path LocalLlm::model_path(const LocalModel& model) const {
  return data_dir_ / "LLM" / std::string(model.file);
}

bool LocalLlm::downloaded(const LocalModel& model) const {
  return file_exists(model_path(model));
}

const LocalModel& LocalLlm::selected() const {
  std::lock_guard lock(model_mu_);
  const LocalModel* model = find_local_model(current_id_);
  return model ? *model : local_models()[0];
}

void LocalLlm::select(std::string_view id) {
  std::lock_guard lock(model_mu_);
  // Only the id changes here. A server of the previous model keeps running until the next
  // ensure_server sees the mismatch and replaces it.
  current_id_ = find_local_model(id) ? id : local_models()[0].id;
}

bool LocalLlm::ready() const {
  return downloaded(selected()) && file_exists(engine_path());
}

bool LocalLlm::exited(ChildProcess& child) {
  // A zero timeout turns the wait into a poll, so this can be called with slot_mu_ held.
  return child.wait_for(std::chrono::milliseconds(0)).has_value();
}

Result<LocalLlm::Endpoint> LocalLlm::ensure_server() {
  std::lock_guard start(start_mu_);
  // Read once, so the whole start works with one model even if select is called meanwhile.
  const LocalModel& model = selected();
  {
    std::lock_guard lock(slot_mu_);
    if (slot_) {
      if (!exited(*slot_->child) && slot_->model_id == model.id) {
        // Refreshed before the request goes out, so that the watchdog does not count the time
        // before this call as idleness.
        slot_->last_used = env_.clock.now();
        return Endpoint{slot_->port, slot_->api_key};
      }
      end_server_locked();
    }
  }
  if (!downloaded(model)) return err(std::string(kNotDownloaded));
  if (!file_exists(engine_path())) return err(std::string(kNoEngine));
  Result<uint16_t> port = start_server(model);
  if (!port) return err(port.error());
  ensure_watchdog();
  // slot_mu_ is free during this wait, so stop_server, delete_model and the watchdog can still act
  // on the loading server.
  Result<uint16_t> healthy = await_health(*port);
  std::lock_guard lock(slot_mu_);
  // A healthy server has read its key long ago (it reads its arguments before the model); one
  // that failed needs it no more.
  remove_key_file_locked();
  if (!healthy) return err(healthy.error());
  // The slot may have been emptied between the last good probe and this lock. No other server can
  // have taken its place, because start_mu_ is still held.
  if (!slot_ || slot_->port != *healthy) return err(std::string(kLoadFailed));
  return Endpoint{slot_->port, slot_->api_key};
}

Result<std::pair<std::string, fs::path>> LocalLlm::write_key_file() const {
  const std::string key = random_hex(kKeyBytes);
  const fs::path path = data_dir_ / (".llama-key-" + random_hex(8));
  // O_EXCL and O_NOFOLLOW refuse a name that already exists or is a symbolic link, and mode 0600
  // applies from creation, so there is no moment when other users could open the file. O_CLOEXEC
  // keeps the descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return err(std::string("cannot create the key file: ") + std::strerror(errno));
  const std::string line = key + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // Closed whether or not the write succeeded, so the descriptor does not leak; a short write or a
  // failed close discards the file.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return err(std::string("cannot write the key file"));
  }
  return std::pair{key, path};
}

void LocalLlm::remove_key_file_locked() {
  // An empty path marks a file already removed, so ensure_server and end_server_locked can both
  // call this for the same server.
  if (!slot_ || slot_->key_file.empty()) return;
  std::error_code ignored;
  fs::remove(slot_->key_file, ignored);
  slot_->key_file.clear();
}

void LocalLlm::end_server_locked() {
  if (!slot_) return;
  (void)slot_->child->kill();
  // Must come before the reset, since the path of the key file is stored in the slot.
  remove_key_file_locked();
  slot_.reset();
}

Result<uint16_t> LocalLlm::start_server(const LocalModel& model) {
  Result<uint16_t> port = env_.free_port();
  if (!port) return port;
  Result<std::pair<std::string, fs::path>> key = write_key_file();
  if (!key) {
    log_line("local model: " + key.error());
    return err(std::string(kCannotStart));
  }
  const std::string origin = local_url(*port, "");
  ProcessSpec spec;
  spec.program = engine_path().string();
  spec.working_dir = engine_path().parent_path();
  // Loopback only; the key from a file (never on the command line, which every local user can
  // read); no browser origin but the server's own may read its answers, and none with
  // credentials.
  spec.args = {"-m",
               model_path(model).string(),
               "--host",
               "127.0.0.1",
               "--port",
               std::to_string(*port),
               "--api-key-file",
               key->second.string(),
               "--cors-origins",
               origin,
               "--no-cors-credentials",
               "-c",
               "16384",
               "-t",
               std::to_string(llm_thread_count(env_.system.processor_count())),
               "-ngl",
               "99",
               "--jinja",
               "--no-webui"};
  // With the output dropped, a failed load shows only in await_health, as an exited process or a
  // timeout.
  spec.discard_output = true;
  Result<std::unique_ptr<ChildProcess>> child = env_.processes.spawn(spec);
  if (!child) {
    std::error_code ignored;
    // No slot owns the key file yet, so it has to be removed here; after a successful spawn the
    // recorded server takes it over.
    fs::remove(key->second, ignored);
    return err(std::string(kCannotStart));  // the system's reason is not shown
  }
  std::lock_guard lock(slot_mu_);
  slot_ = Server{std::move(child).value(), std::string(model.id), env_.clock.now(), *port,
                 std::move(key->first),    std::move(key->second)};
  return *port;
}

// Each round checks the time limit, then the process, then sends one probe and sleeps. An
// unsuccessful probe just means another round, and without an HTTP client the loop runs until the
// limit or the end of the process.
Result<uint16_t> LocalLlm::await_health(uint16_t port) {
  const SteadyTime started = env_.clock.now();
  HttpRequest probe;
  probe.url = local_url(port, "/health");
  probe.timeout = env_.config.health_probe_timeout;
  while (true) {
    if (env_.clock.now() - started >= env_.config.server_start_limit) {
      // Takes slot_mu_ itself, so it has to be called without the lock; the branch below already
      // holds it and uses the _locked form.
      stop_server();
      return err(std::string(kTooSlow));
    }
    {
      std::lock_guard lock(slot_mu_);
      if (!slot_ || exited(*slot_->child)) {
        end_server_locked();
        return err(std::string(kLoadFailed));
      }
    }
    if (env_.http) {
      Result<HttpResponse> reply = env_.http->send(probe);
      if (reply && reply->status >= 200 && reply->status <= 299) return port;
    }
    env_.clock.sleep_for(env_.config.health_interval);
  }
}

Result<std::string> LocalLlm::complete(std::string_view system, std::string_view user,
                                       uint64_t max_tokens, double temperature) {
  // start_mu_ is released when this returns, so requests from several threads can be in flight at
  // once.
  Result<Endpoint> server = ensure_server();
  if (!server) return err(server.error());
  JsonValue body = {{"chat_template_kwargs", {{"enable_thinking", false}}},
                    {"max_tokens", max_tokens},
                    {"messages", JsonValue::array({{{"content", system}, {"role", "system"}},
                                                   {{"content", user}, {"role", "user"}}})},
                    {"repeat_penalty", 1.05},
                    {"temperature", temperature},
                    {"top_k", 40},
                    {"top_p", 0.9}};
  HttpRequest request;
  request.method = "POST";
  request.url = local_url(server->port, "/v1/chat/completions");
  request.headers = {{"Content-Type", "application/json"},
                     {"Authorization", "Bearer " + server->api_key}};
  request.body = request_body_text(body);
  request.timeout = env_.config.local_chat_timeout;
  Result<HttpResponse> reply = env_.http ? env_.http->send(request) : err("no network");
  if (!reply) return err(std::string(kNoAnswer));
  {
    std::lock_guard lock(slot_mu_);
    // Idle time counts from the end of the answer, not from its request. The slot is tested
    // because the server may have been stopped while the request ran.
    if (slot_) slot_->last_used = env_.clock.now();
  }
  Result<JsonValue> parsed = parse_json_sorted(to_valid_utf8(reply->body), kServerReplyReading);
  if (!parsed) return err(std::string(kNotJson));
  const JsonValue& content =
      json_member(json_member(json_first(json_member(*parsed, "choices")), "message"), "content");
  // Content that is missing or not a string is treated as empty text, as is a reply that consists
  // of nothing but a think block; both end in kEmpty.
  std::string text = clean_llm_reply(content.is_string() ? content.get<std::string>() : "");
  if (text.empty()) return err(std::string(kEmpty));
  return text;
}

void LocalLlm::stop_server() {
  std::lock_guard lock(slot_mu_);
  end_server_locked();
}

void LocalLlm::stop_idle_locked() {
  if (slot_ && env_.clock.now() - slot_->last_used > env_.config.idle_limit) end_server_locked();
}

void LocalLlm::delete_model(const LocalModel& model) {
  std::lock_guard lock(slot_mu_);
  if (slot_ && slot_->model_id == model.id) {
    (void)slot_->child->kill();
    // Waits until the process is gone before its model file is deleted. A server of another model
    // is left running.
    slot_->child->wait();
    end_server_locked();
  }
  std::error_code ignored;
  fs::remove(model_path(model), ignored);
}

std::optional<uint16_t> LocalLlm::server_port() const {
  std::lock_guard lock(slot_mu_);
  if (!slot_) return std::nullopt;
  return slot_->port;
}

void LocalLlm::ensure_watchdog() {
  {
    std::lock_guard lock(slot_mu_);
    // A running watchdog looks at whatever server the slot holds, so a replacement server needs no
    // new thread.
    if (watching_) return;
    watching_ = true;
  }
  // Assigning to a std::thread that is still joinable terminates the program, so even a finished
  // thread has to be joined first.
  if (watchdog_.joinable()) watchdog_.join();  // one that has just decided to end
  watchdog_ = start_named_thread("llm idle watch", [this] { watch_idle(); });
}

void LocalLlm::watch_idle() {
  // The wait returns true only when the destructor has set stopping_; otherwise each tick checks
  // for idleness, so a server can outlive the idle limit by about one tick.
  while (!env_.clock.wait_for(env_.config.idle_tick, [this] { return stopping_.load(); })) {
    std::lock_guard lock(slot_mu_);
    stop_idle_locked();
    if (!slot_) {
      // Cleared under the same lock that found the slot empty. A server recorded before this check
      // keeps the thread alive; one recorded later finds the flag false in ensure_watchdog and
      // gets a new thread.
      watching_ = false;
      return;
    }
  }
  std::lock_guard lock(slot_mu_);
  watching_ = false;
}

}  // namespace morvane
