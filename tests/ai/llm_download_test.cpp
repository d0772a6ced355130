/*
 * Runs the local model download against a loopback file server and checks the files on disk, the
 * progress events, the settings and the log. FileServer plays both the model host and the engine
 * host, records each requested path, and can answer a model request whole, without a length, cut
 * off, refused or held halfway. The fixture points the host's configuration at it, and each test
 * then calls the download and inspects the host. The server runs on threads of its own, so what it
 * shares with a test is atomic, locked or fixed at construction.
 */
#include "ai/llm_download.h"

#include <gtest/gtest.h>

#include <future>

#include "ai/test_ai_host.h"
#include "support/loopback_server.h"
#include "util/log.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kModelId = "qwen35-4b";
const std::string kEngineBody = "engine archive bytes";
// Must be the SHA-256 of kEngineBody in hex: the checksum test relies on this pair matching, so
// change both together.
const std::string kEngineSha = "e01fa86381fe621ac02639f92ce1cb9ed4c33f9d917dcb4d742ab54cbf502a10";

// How the file server answers a model request.
enum class Body { Whole, NoLength, CutOff, Missing, HeldAtHalf };

// A loopback file server for the model-hosting and code-hosting sites.
class FileServer {
 public:
  explicit FileServer(std::string model_body) : model_(std::move(model_body)) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        paths_.push_back(req.path);
        // Stays set once a request has asked for a range, so one look at the end of a test covers
        // every request before it.
        if (req.has_header("Range")) ranged_ = true;
      }
      // The engine archive is served whole whatever body_ says; the modes apply to model requests.
      if (req.path.ends_with(".zip")) return res.set_content(kEngineBody, "application/zip");
      serve_model(res);
    });
    loop_.emplace(server_);
  }
  // The destructor body runs before the members are destroyed, so a reply still held is let go
  // before loop_ stops the server. Without this, stopping could wait for the held reply to time
  // out.
  ~FileServer() { release(); }

  void set_body(Body body) { body_ = body; }
  // Lets a held reply send its second half.
  void release() {
    std::lock_guard lock(mu_);
    // A promise throws if it is set twice, and a test's own release() is followed by the
    // destructor's, so the flag lets the second call pass.
    if (!released_) released_ = true, release_.set_value();
  }
  std::vector<std::string> paths() const {
    std::lock_guard lock(mu_);
    return paths_;
  }
  bool ranged() const {
    std::lock_guard lock(mu_);
    return ranged_;
  }
  std::string base() const { return loop_->url(""); }

 private:
  void serve_model(httplib::Response& res) {
    const size_t half = model_.size() / 2;
    switch (body_.load()) {
      case Body::Whole:
        return res.set_content(model_, "application/octet-stream");
      case Body::Missing:
        res.status = 404;
        return;
      case Body::NoLength:
        return res.set_chunked_content_provider("application/octet-stream",
                                                [this](size_t offset, httplib::DataSink& sink) {
                                                  // httplib calls the provider again with the offset
                                                  // grown by what was written: the first call sends
                                                  // the whole body at offset 0, the next one comes at
                                                  // 200,000 and ends the reply.
                                                  if (offset == 0)
                                                    sink.write(model_.data(), model_.size());
                                                  else
                                                    sink.done();
                                                  return true;
                                                });
      case Body::CutOff:
        return res.set_content_provider(
            model_.size(), "application/octet-stream",
            [this, half](size_t offset, size_t, httplib::DataSink& sink) {
              // Returning false makes httplib drop the connection, so the client has 100,000 bytes
              // of the 200,000 that Content-Length promised.
              if (offset > 0) return false;  // the line breaks
              sink.write(model_.data(), half);
              return true;
            });
      case Body::HeldAtHalf:
        return res.set_content_provider(
            model_.size(), "application/octet-stream",
            [this, half](size_t offset, size_t, httplib::DataSink& sink) {
              if (offset == 0) return sink.write(model_.data(), half);
              // The wait is bounded so that a test that fails before release() cannot block the
              // server thread for good; after ten seconds the second half goes out anyway.
              held_.wait_for(10s);
              return sink.write(model_.data() + half, model_.size() - half);
            });
    }
  }

  const std::string model_;
  // Atomic because the test thread changes it while server threads read it.
  std::atomic<Body> body_{Body::Whole};
  mutable std::mutex mu_;
  std::vector<std::string> paths_;
  bool ranged_ = false;
  std::promise<void> release_;
  std::shared_future<void> held_ = release_.get_future().share();
  bool released_ = false;
  httplib::Server server_;
  std::optional<LoopbackServer> loop_;  // last: stops before the rest goes away
};

class LlmDownload : public ::testing::Test {
 protected:
  LlmDownload() {
    AiConfig& c = host_.state_.config;
    // Both hosts are the same server, so paths() shows model and engine requests together.
    c.code_host_base = c.model_host_base = files_.base();
    c.engine_archive_sha256 = kEngineSha;
    // Differs from kModelId, so a test can tell whether the download selected its model.
    host_.settings_.ai_model = "qwen3-4b";
    host_.settings_.ai_auto_download = false;
  }
  static std::string model_body() {
    std::string body(200'000, '\0');
    // The pattern repeats every 251 bytes, which does not line up with the usual buffer sizes or
    // with the half mark (100,000 % 251 is 102), so a lost, repeated or swapped block shows in the
    // comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
    return body;
  }
  fs::path model_file() const { return host_.dir_ / "LLM" / "Qwen3.5-4B-Q4_K_M.gguf"; }
  fs::path part_file() const { return host_.dir_ / "LLM" / "Qwen3.5-4B-Q4_K_M.gguf.part"; }
  // An empty file is enough for the engine to count as installed, which keeps its archive out of
  // the recorded requests.
  void install_engine() { write_file(host_.dir_ / "llama" / "llama-server", ""); }
  // The "llm-progress" events as [id, fraction] pairs.
  std::vector<std::pair<std::string, double>> progress() const {
    std::vector<std::pair<std::string, double>> out;
    for (const std::string& e : host_.events()) {
      // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
      EXPECT_TRUE(e.starts_with("llm-progress ")) << e;
      Json j = Json::parse(e.substr(e.find(' ') + 1));
      out.emplace_back(j[0].get<std::string>(), j[1].get<double>());
    }
    return out;
  }

  // Declared before host_, so the constructor can use its address and the server outlives the
  // host.
  FileServer files_{model_body()};
  TestAiHost host_;
};

TEST_F(LlmDownload, StreamsIntoThePartFileWithProgressThenSelectsTheModel) {
  install_engine();
  files_.set_body(Body::HeldAtHalf);
  // The call blocks until the download ends, so it needs its own thread while the test looks at
  // the halfway state.
  auto first =
      std::async(std::launch::async, [this] { return download_local_llm(host_, kModelId); });
  // Waits until 100,000 bytes are on disk. The server holds the rest back, so the checks up to
  // release() see a download that cannot finish under them.
  while (!fs::exists(part_file()) || fs::file_size(part_file()) < model_body().size() / 2) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_FALSE(fs::exists(model_file()));
  EXPECT_EQ(host_.state_.download.lock()->value().id, kModelId);
  // A second request while one runs returns at once and downloads nothing.
  EXPECT_TRUE(download_local_llm(host_, "qwen35-9b"));
  files_.release();
  ASSERT_TRUE(first.get());

  EXPECT_EQ(read_file(model_file()), model_body());
  EXPECT_FALSE(fs::exists(part_file()));
  EXPECT_EQ(files_.paths(), std::vector<std::string>{
                                "/unsloth/Qwen3.5-4B-GGUF/resolve/main/Qwen3.5-4B-Q4_K_M.gguf"});
  auto events = progress();
  ASSERT_GE(events.size(), 4u);
  // The expected scale starts at 0.05 and gives the file the remaining 0.95, so half a percent of
  // the file is 0.95 * 0.005 = 0.00475 and the first event must lie above 0.05475. The 1e-9
  // absorbs rounding.
  double last = 0.05;
  // Leaves out the last two events, which are the closing pair checked below and need not keep the
  // step.
  for (size_t i = 0; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i].first, kModelId);
    EXPECT_GT(events[i].second, last + 0.95 * 0.005 - 1e-9);  // steps above half a percent
    last = events[i].second;
  }
  // At most 0.95 / 0.00475 = 200 steps fit, plus the closing pair; the rest is slack.
  EXPECT_LE(events.size(), 205u);
  EXPECT_EQ(events[events.size() - 2], std::make_pair(kModelId, 1.0));
  EXPECT_EQ(events.back(), std::make_pair(std::string(), 1.0));
  EXPECT_EQ(host_.settings_.ai_model, kModelId);
  EXPECT_TRUE(host_.settings_.ai_auto_download);
  EXPECT_FALSE(host_.state_.download.lock()->has_value());
}

TEST_F(LlmDownload, WithoutALengthOnlyTheEndIsReported) {
  install_engine();
  files_.set_body(Body::NoLength);
  ASSERT_TRUE(download_local_llm(host_, kModelId));
  EXPECT_EQ(read_file(model_file()), model_body());
  // With no total there is no fraction to work out, so just the closing pair remains: the model at
  // 1.0, then an empty id that marks the end.
  EXPECT_EQ(progress(), (std::vector<std::pair<std::string, double>>{{kModelId, 1.0}, {"", 1.0}}));
}

// A download cannot be resumed: a failed one (broken off, refused, or no network at all) leaves
// no part file, says why in the log, and the next attempt asks for the whole file again.
TEST_F(LlmDownload, FailedDownloadLeavesNoPartFileAndTheNextStartsOver) {
  // With the engine in place, the model request is the one step that can fail.
  install_engine();
  struct Case {
    Body body;
    bool offline;
    std::string error;
  };
  for (const Case& c :
       {Case{Body::CutOff, false, "Не удалось скачать модель: Связь прервалась при скачивании"},
        Case{Body::Missing, false, "Не удалось скачать модель: Сервер не отдал файл"},
        Case{Body::Whole, true, "Не удалось скачать модель: "}}) {
    files_.set_body(c.body);
    LogRing ring;
    const std::string base = host_.state_.config.model_host_base;
    // Nothing is expected to listen on port 1, so the connection itself fails. The error text
    // after the prefix comes from the network layer, which is why the checks compare the start.
    if (c.offline) host_.state_.config.model_host_base = "http://127.0.0.1:1";
    Status status = download_local_llm(host_, kModelId);
    // Put back right after the call, so that the next attempt reaches the file server again.
    host_.state_.config.model_host_base = base;
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().starts_with(c.error)) << status.error();
    EXPECT_FALSE(fs::exists(model_file()));
    EXPECT_FALSE(fs::exists(part_file())) << c.error;
    EXPECT_EQ(progress().back(), std::make_pair(std::string(), 1.0));
    EXPECT_EQ(host_.settings_.ai_model, "qwen3-4b");  // not selected
    EXPECT_FALSE(host_.state_.download.lock()->has_value());
    EXPECT_FALSE(fs::exists(part_file()));  // nothing partial stays behind
    ASSERT_FALSE(ring.snapshot().empty());
    EXPECT_TRUE(ring.snapshot().back().ends_with("local model download " + kModelId +
                                                 ": failed: " + status.error()));
  }

  files_.set_body(Body::Whole);
  ASSERT_TRUE(download_local_llm(host_, kModelId));
  EXPECT_FALSE(files_.ranged());
  EXPECT_EQ(read_file(model_file()), model_body());
  EXPECT_FALSE(fs::exists(part_file()));
}

// The setting is switched on before the id is looked up, and the closing event is sent on this
// failure too, though no request was made.
TEST_F(LlmDownload, UnknownModelStillTurnsAutomaticDownloadOn) {
  Status status = download_local_llm(host_, "no-such-model");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Неизвестная модель");
  EXPECT_TRUE(host_.settings_.ai_auto_download);
  EXPECT_EQ(progress(), (std::vector<std::pair<std::string, double>>{{"", 1.0}}));
  EXPECT_TRUE(files_.paths().empty());
}

// The engine archive is unpacked only when its checksum is the one the program carries; with
// none carried it is not even fetched.
TEST_F(LlmDownload, EngineArchiveRunsOnlyWithTheCarriedChecksum) {
  // The model is already there, so any recorded request is for the engine.
  write_file(model_file(), "model");
  struct Case {
    std::string carried;
    size_t fetched;
    std::string error;
  };
  for (const Case& c :
       {Case{"", 0, "Не удалось скачать движок ИИ: Сервер не отдал файл"},
        Case{std::string(64, '0'), 1, "Не удалось скачать движок ИИ: Сервер не отдал файл"},
        Case{kEngineSha, 1, "Не удалось распаковать движок ИИ"}}) {
    host_.state_.config.engine_archive_sha256 = c.carried;
    // Paths and spawned processes add up over the cases, so each case compares with the counts
    // taken before it. The first two cases share an error text; the request count, 0 against 1,
    // tells them apart.
    size_t before = files_.paths().size();
    size_t spawned_before = host_.sim_.processes.spawned().size();
    Status status = download_local_llm(host_, kModelId);
    ASSERT_FALSE(status) << c.carried;
    EXPECT_EQ(status.error(), c.error) << c.carried;
    EXPECT_EQ(files_.paths().size() - before, c.fetched) << c.carried;
    EXPECT_FALSE(fs::exists(host_.dir_ / "llama.zip")) << c.carried;
    std::vector<sim::SpawnRecord> spawned = host_.sim_.processes.spawned();
    if (c.carried != kEngineSha) {
      EXPECT_EQ(spawned.size(), spawned_before) << "an unchecked archive was unpacked";
      continue;
    }
    // The simulated tar unpacks nothing, so the engine is still missing afterwards.
    ASSERT_EQ(spawned.size(), spawned_before + 1);
    EXPECT_EQ(spawned.back().command_line(), "tar -xf " + (host_.dir_ / "llama.zip").string() +
                                                 " -C " + (host_.dir_ / "llama").string());
  }
}

TEST_F(LlmDownload, AutomaticDownloadRunsOnlyWhenWantedAndNeeded) {
  // The automatic download fetches the selected model, so the fixture's other choice is replaced.
  host_.settings_.ai_model = kModelId;
  install_engine();
  EXPECT_FALSE(auto_download_local_llm(host_));  // switched off
  host_.settings_.ai_auto_download = true;
  // A state set by hand plays a running download; it has to be cleared again below or the next
  // call would be turned away too.
  host_.state_.download.set(LlmDownloadState{"qwen35-9b", 0.5});
  EXPECT_FALSE(auto_download_local_llm(host_));  // one runs already
  host_.state_.download.set(std::nullopt);

  ASSERT_TRUE(auto_download_local_llm(host_));
  // The call above returns once the work is started; the file is complete only after the task has
  // been joined.
  host_.join_tasks();
  EXPECT_EQ(read_file(model_file()), model_body());
  EXPECT_EQ(progress().back(), std::make_pair(std::string(), 1.0));
  EXPECT_FALSE(auto_download_local_llm(host_));  // ready now
  EXPECT_EQ(files_.paths().size(), 1u);
}

}  // namespace
}  // namespace morvane::test
