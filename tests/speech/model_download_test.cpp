/*
 * Checks the download of speech models from the command down to the files, settings, progress
 * events and engine reloads it leaves behind. Most tests build an app on an in-memory HTTP client:
 * they script an answer for an address, start the download through the "download_model" command or
 * a direct call, then compare the requested addresses, the directory and the sent events. Direct
 * calls can pass an environment that records engine reloads. The last tests leave the app out,
 * running the curl client against a local server and checking how a mirror's addresses are formed.
 */
#include "speech/model_download.h"

#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include "app/speech_host.h"
#include "app/state_view.h"
#include "dispatch/harness.h"
#include "support/loopback_server.h"
#include "util/http_client.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

// The reply when the server answers with an error status, such as 404, 500 or 503.
constexpr std::string_view kServerError = "Сервер моделей не отвечает";
// The reply when a body has begun but does not arrive whole, whether the connection broke or fewer
// bytes came than were announced.
constexpr std::string_view kBroken = "Связь прервалась при скачивании модели";

// What the fake model host answers for one address.
struct FakeFile {
  // The defaults describe a healthy answer and a test sets only what differs. Designated
  // initialisers must follow the declaration order, so reordering these fields breaks the cases
  // below.
  long status = 200;
  std::vector<std::string> chunks;
  uint64_t content_length = 0;           // announced when non-zero
  std::optional<std::string> send_fail;  // the request fails before any byte
  std::optional<std::string> drop;       // the connection breaks after the chunks
  bool hold = false;                     // waits for release() before the body
};

// An in-memory model host: no network, scripted answers, the addresses asked for in order.
class FakeModelHost final : public HttpClient {
 public:
  // Serving an address again replaces its answer. stream() reads `files_` without the lock, so
  // answers must be in place before a download starts.
  void serve(const std::string& url, FakeFile file) { files_[url] = std::move(file); }
  // Returns a copy made under the lock, because a test may ask while a download is still running
  // on another thread.
  std::vector<std::string> requested() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requested_;
  }
  // Returns at once if a request is already held. It waits without a limit, so a file with `hold`
  // set must have been requested by another thread.
  void wait_until_held() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return held_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    // The flag is never reset, so after one release any later held file passes straight through.
    released_ = true;
    cv_.notify_all();
  }

  Result<HttpResponse> send(const HttpRequest&) override { return err("not used"); }
  Result<HttpResponse> stream(const HttpRequest& request, const HttpSink& sink,
                              const HttpProgress& progress) override {
    {
      // The address is noted before the lookup, so unknown ones are recorded too. The lock ends
      // with this block because the hold below takes the same mutex, which a thread may not lock
      // twice.
      std::lock_guard<std::mutex> lock(mu_);
      requested_.push_back(request.url);
    }
    auto it = files_.find(request.url);
    // An address without a script answers 404, so an unexpected request shows up as a server
    // error.
    if (it == files_.end()) return HttpResponse{404, {}, {}, request.url};
    const FakeFile& file = it->second;
    if (file.hold) {
      std::unique_lock<std::mutex> lock(mu_);
      held_ = true;
      cv_.notify_all();
      // Waiting gives up the mutex, which lets the test thread call requested() and release()
      // meanwhile.
      cv_.wait(lock, [&] { return released_; });
    }
    if (file.send_fail) return err(*file.send_fail);
    HttpResponse response{file.status, {}, {}, request.url};
    // The length is announced both as a header and as a first progress call. Zero means that
    // neither happens, as with a server that sends no length.
    if (file.content_length) {
      response.headers.emplace_back("content-length", std::to_string(file.content_length));
      progress(0, file.content_length);
    }
    for (const std::string& chunk : file.chunks) {
      // Each chunk is one sink call, so the number of chunks sets the number of progress steps. A
      // sink that returns false ends the request.
      if (!sink(chunk)) return err("cancelled");
    }
    if (file.drop) return err(*file.drop);
    // The status reaches the caller only here, after the body has gone through the sink. An error
    // page's text has thus already been delivered when the downloader learns of the 404.
    return response;
  }

 private:
  std::map<std::string, FakeFile> files_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> requested_;
  bool held_ = false;
  bool released_ = false;
};

// The total is count * size: pieces(10, 100) makes 1000 bytes, to be matched or deliberately
// missed by the announced length.
std::vector<std::string> pieces(size_t count, size_t size) {
  return std::vector<std::string>(count, std::string(size, 'm'));
}

class ModelDownloadTest : public DispatchTest {
 protected:
  ModelDownloadTest() {
    Platform platform = sim_.platform();
    // The fake host replaces the platform's client before the app is built, so the app's own
    // downloads go to it.
    platform.http = &host_;
    app_ = std::make_shared<App>(AppServices{platform, &executor_});
    speech_host_ = std::make_unique<ProgramSpeechHost>(*app_);
    speech_ = speech_host_.get();
    start();
  }

  std::string small_url() const {
    return whisper_model_url(default_speech_model_sources(), "ggml-small-q5_1.bin");
  }
  fs::path small_path() const { return dir_ / "ggml-small-q5_1.bin"; }

  // The fractions of the "model-progress" events, each checked to carry `id`.
  std::vector<double> fractions(std::string_view id) const {
    std::vector<double> out;
    for (const auto& e : windows_.sent_events(kModelProgressEvent)) {
      EXPECT_EQ(e.label, "");
      EXPECT_EQ(e.payload[0], id);
      out.push_back(e.payload[1].get<double>());
    }
    return out;
  }
  std::vector<Json> broadcast_downloading() const {
    std::vector<Json> out;
    // A finished or failed download is seen here as the model's id followed by null.
    for (const auto& e : windows_.sent_events(kStateEvent)) out.push_back(e.payload["downloading"]);
    return out;
  }

  // Env with recording engine reloads and the default addresses.
  ModelDownloadEnv recording_env() {
    // The two callbacks stand in order for the Whisper and the GigaAM reload. They only note a
    // name, so no engine has to load the dummy bytes.
    return {default_speech_model_sources(), [this](SpeechHost&) { reloads_.push_back("whisper"); },
            [this](SpeechHost&) { reloads_.push_back("gigaam"); }};
  }

  FakeModelHost host_;
  std::vector<std::string> reloads_;
  std::unique_ptr<ProgramSpeechHost> speech_host_;
  SpeechHost* speech_ = nullptr;
};

TEST_F(ModelDownloadTest, WhisperDownloadReportsProgressPlacesFileAndSelectsModel) {
  host_.serve(small_url(), {.chunks = pieces(10, 100), .content_length = 1000});
  Outcome out = call("download_model", {{"id", "small"}});
  ASSERT_TRUE(out.ok) << out.value;
  EXPECT_EQ(out.value, nullptr);

  EXPECT_EQ(host_.requested(),
            std::vector<std::string>{
                "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small-q5_1.bin"});
  EXPECT_EQ(fs::file_size(small_path()), 1000u);
  EXPECT_FALSE(fs::exists(dir_ / "ggml-small-q5_1.bin.part"));
  // Ten steps of a tenth, then the closing 1.0.
  std::vector<double> got = fractions("small");
  ASSERT_EQ(got.size(), 11u);
  for (size_t i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(got[i], static_cast<double>(i + 1) / 10);
  EXPECT_EQ(got.back(), 1.0);
  // The pages saw the download start; it is over now.
  ASSERT_FALSE(broadcast_downloading().empty());
  EXPECT_EQ(broadcast_downloading().front(), "small");
  EXPECT_EQ(state().speech.downloading.get(), std::nullopt);
  EXPECT_EQ(settings_snapshot(*app_).speech_model, "small");
  // The choice must also be in the saved file, or it would be lost at the next start.
  EXPECT_NE(file_text("settings.json").find("small"), std::string::npos);
}

TEST_F(ModelDownloadTest, GigaAmFetchesVocabularyQuietlyThenTheModelAndReloadsGigaAm) {
  const auto& src = default_speech_model_sources();
  std::string vocab = gigaam_file_url(src, "v3_e2e_ctc_vocab.txt");
  std::string model = gigaam_file_url(src, "v3_e2e_ctc.int8.onnx");
  // The vocabulary's 2000 bytes must not appear in the progress: the fractions checked below are
  // the model's alone, 250 of 1000 bytes per step and the closing 1.0.
  host_.serve(vocab, {.chunks = pieces(4, 500)});
  host_.serve(model, {.chunks = pieces(4, 250), .content_length = 1000});

  ASSERT_TRUE(download_speech_model(*speech_, "GigaAM", recording_env()));
  EXPECT_EQ(host_.requested(), (std::vector<std::string>{vocab, model}));
  // The address names a fixed revision, not a branch, so changes made later in the repository do
  // not alter the file that is fetched.
  EXPECT_NE(model.find("/resolve/322c3b29492673eb7d0b434bfa9dfb8653e34d02/v3_e2e_ctc.int8.onnx"),
            std::string::npos);
  EXPECT_EQ(fractions("GigaAM"), (std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.0}));
  EXPECT_TRUE(gigaam_files_present(dir_.path()));
  EXPECT_TRUE(settings_snapshot(*app_).gigaam);
  EXPECT_EQ(reloads_, std::vector<std::string>{"gigaam"});
}

TEST_F(ModelDownloadTest, WhisperSuccessReloadsTheWhisperEngine) {
  // No length is announced, so a body that ends normally counts as complete at ten bytes.
  host_.serve(small_url(), {.chunks = pieces(1, 10)});
  ASSERT_TRUE(download_speech_model(*speech_, "small", recording_env()));
  EXPECT_EQ(reloads_, std::vector<std::string>{"whisper"});
}

// A failed download leaves no model, keeps an earlier complete file, clears `downloading`,
// broadcasts the end and changes no setting.
TEST_F(ModelDownloadTest, FailuresLeaveNoModelAndReplyTheirText) {
  struct Case {
    const char* name;
    FakeFile file;
    std::string_view reply;
    bool part_left;
  };
  // A failure before the first byte passes its own text on, while "reset" after 300 bytes is
  // replaced by the general text. The short body ends with status 200 and no connection error, so
  // only comparing 600 received bytes with the announced 1000 reveals it.
  const std::vector<Case> cases = {
      {"404", {.status = 404, .chunks = {"Not found"}}, kServerError, false},
      {"503", {.status = 503}, kServerError, false},
      {"no network", {.send_fail = "Could not resolve host"}, "Could not resolve host", false},
      {"drop", {.chunks = pieces(3, 100), .content_length = 1000, .drop = "reset"}, kBroken, false},
      {"short body", {.chunks = pieces(6, 100), .content_length = 1000}, kBroken, false},
  };
  write_file(dir_ / "ggml-large-v3-turbo-q5_0.bin", "earlier complete model");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftovers of the previous case are cleared, otherwise its events and reloads would count in
    // this one.
    fs::remove(dir_ / "ggml-small-q5_1.bin.part");
    windows_.clear_sent_events();
    reloads_.clear();
    host_.serve(small_url(), c.file);
    Status done = download_speech_model(*speech_, "small", recording_env());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.reply);
    EXPECT_FALSE(fs::exists(small_path()));
    EXPECT_EQ(fs::exists(dir_ / "ggml-small-q5_1.bin.part"), c.part_left);
    EXPECT_EQ(read_file(dir_ / "ggml-large-v3-turbo-q5_0.bin"), "earlier complete model");
    // Exactly two broadcasts: the start and the end. Without the second, the pages would go on
    // showing a running download.
    EXPECT_EQ(broadcast_downloading(), (std::vector<Json>{"small", nullptr}));
    EXPECT_EQ(state().speech.downloading.get(), std::nullopt);
    EXPECT_EQ(settings_snapshot(*app_).speech_model, "turbo");
    EXPECT_TRUE(reloads_.empty());
  }
  // Retrying writes the file afresh from the start.
  host_.serve(small_url(), {.chunks = pieces(2, 50), .content_length = 100});
  Outcome out = call("download_model", {{"id", "small"}});
  EXPECT_TRUE(out.ok);
  // Bytes kept from an earlier attempt would make the file longer than 100.
  EXPECT_EQ(fs::file_size(small_path()), 100u);
}

TEST_F(ModelDownloadTest, FailedCommandRepliesTheErrorText) {
  // With no announced length the break itself must be noticed, and the reply hides the
  // connection's own wording.
  host_.serve(small_url(), {.chunks = pieces(2, 100), .drop = "connection reset"});
  Outcome out = call("download_model", {{"id", "small"}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, kBroken);
}

TEST_F(ModelDownloadTest, FailedVocabularyMeansTheModelIsNotTried) {
  const auto& src = default_speech_model_sources();
  host_.serve(gigaam_file_url(src, "v3_e2e_ctc_vocab.txt"), {.status = 500});
  Status done = download_speech_model(*speech_, "GigaAM", recording_env());
  EXPECT_EQ(done.error(), kServerError);
  // The model's address has no script and would give the same error text, so the request count is
  // what proves that it was not tried.
  EXPECT_EQ(host_.requested().size(), 1u);
  EXPECT_FALSE(settings_snapshot(*app_).gigaam);
  EXPECT_TRUE(reloads_.empty());
}

TEST_F(ModelDownloadTest, SecondRequestWhileOneRunsRepliesNullAndDoesNothing) {
  host_.serve(small_url(), {.chunks = pieces(2, 50), .content_length = 100, .hold = true});
  // The first command blocks until its download ends, so it runs on its own thread and is held
  // before the body.
  auto first = std::async(std::launch::async, [this] {
    return call("download_model", {{"id", "small"}});
  });
  host_.wait_until_held();
  // The checks up to release() do not leave the test on failure. An early return would skip the
  // release, and the future's destructor would then wait forever for the first download.
  EXPECT_EQ(state().speech.downloading.get(), std::optional<std::string>("small"));
  // Drops the first download's start broadcast, so that any event seen next must come from the
  // second request.
  windows_.clear_sent_events();

  Outcome second = call("download_model", {{"id", "GigaAM"}});
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.value, nullptr);
  EXPECT_TRUE(windows_.sent_events().empty());
  EXPECT_EQ(host_.requested().size(), 1u);

  host_.release();
  // Comes after release(), since get() waits for the held download to finish.
  Outcome done = first.get();
  EXPECT_TRUE(done.ok);
  EXPECT_TRUE(fs::exists(small_path()));
  EXPECT_FALSE(settings_snapshot(*app_).gigaam);
}

TEST_F(ModelDownloadTest, UnknownIdIsRefusedWithoutDownloading) {
  // Ids are matched exactly, including case: "GigaAM" is known but "gigaam" is not. A path is
  // refused like any unknown id, before a request or an event.
  for (const char* id : {"large", "../../etc/passwd", "gigaam", ""}) {
    SCOPED_TRACE(id);
    Outcome out = call("download_model", {{"id", id}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.value, "Неизвестная модель");
  }
  EXPECT_TRUE(host_.requested().empty());
  EXPECT_TRUE(windows_.sent_events().empty());
  EXPECT_EQ(settings_snapshot(*app_).speech_model, "turbo");
}

// A server without a content length: the assumed length drives the progress, capped at 1.0.
TEST_F(ModelDownloadTest, MissingLengthUsesTheAssumedLengthCappedAtOne) {
  host_.serve("http://models.test/f.bin", {.chunks = pieces(3, 50)});
  ModelProgressReporter reporter{speech_, "small"};
  ASSERT_TRUE(
      download_model_file(host_, "http://models.test/f.bin", dir_ / "f.bin", 100, &reporter));
  // 50 of the assumed 100 bytes give 0.5, the next chunk 1.0, and the third would give 1.5 but is
  // capped; the last 1.0 closes the download. An assumed length is only an estimate, so receiving
  // 150 bytes is no failure.
  EXPECT_EQ(fractions("small"), (std::vector<double>{0.5, 1.0, 1.0, 1.0}));
  EXPECT_EQ(fs::file_size(dir_ / "f.bin"), 150u);
}

// The real HTTP client against a loopback server: a complete body, a 404 and a connection that
// breaks halfway through an announced length.
TEST(ModelFileOverHttp, CurlOutcomes) {
  httplib::Server server;
  const std::string body(4000, 'x');
  server.Get("/ok", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("Entry not found", "text/plain");
  });
  server.Get("/drop", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(4000, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               // The server announces 4000 bytes, sends 1000 on the first call and
                               // gives up on the second, so the client sees a body that ends too
                               // early.
                               if (offset >= 1000) return false;
                               sink.write(body.data(), 1000);
                               return true;
                             });
  });
  LoopbackServer loopback(server);
  TempDir dir;
  auto http = make_curl_client();

  // The assumed length of 10 does not limit the 4000-byte body, and a null reporter means that no
  // progress is sent.
  ASSERT_TRUE(download_model_file(*http, loopback.url("/ok"), dir / "ok.bin", 10, nullptr));
  EXPECT_EQ(read_file(dir / "ok.bin"), body);

  Status missing = download_model_file(*http, loopback.url("/missing"), dir / "m.bin", 10, nullptr);
  EXPECT_EQ(missing.error(), kServerError);
  // The 404 came with a text body, which must not be kept as a model.
  EXPECT_FALSE(fs::exists(dir / "m.bin"));
  EXPECT_FALSE(fs::exists(dir / "m.bin.part"));

  Status dropped = download_model_file(*http, loopback.url("/drop"), dir / "d.bin", 10, nullptr);
  EXPECT_EQ(dropped.error(), kBroken);
  EXPECT_FALSE(fs::exists(dir / "d.bin"));
  EXPECT_FALSE(fs::exists(dir / "d.bin.part"));
}

// A mirror holds both repositories under one address with the public service's layout; only an
// http(s) address that ends in "/" is taken.
TEST(ModelMirror, BothRepositoriesLieUnderTheMirrorsAddress) {
  auto mirrored = mirror_speech_model_sources("http://127.0.0.1:8080/models/");
  ASSERT_TRUE(mirrored.has_value());
  // The mirror's path keeps the repository's name but not the owner in front of it; everything
  // from "/resolve/" on is the same as at the public service, including the fixed GigaAM revision.
  EXPECT_EQ(whisper_model_url(*mirrored, "ggml-small-q5_1.bin"),
            "http://127.0.0.1:8080/models/whisper.cpp/resolve/main/ggml-small-q5_1.bin");
  EXPECT_EQ(gigaam_file_url(*mirrored, "v3_e2e_ctc.int8.onnx"),
            "http://127.0.0.1:8080/models/gigaam-v3-onnx/resolve/"
            "322c3b29492673eb7d0b434bfa9dfb8653e34d02/v3_e2e_ctc.int8.onnx");
  // The last address differs from the accepted one only by the missing "/". Repository names are
  // joined directly to the address, so without it "models" and "whisper.cpp" would run together.
  for (std::string_view bad : {"", "/srv/models/", "ftp://mirror/", "file:///srv/models/",
                               "http://127.0.0.1:8080/models"}) {
    EXPECT_EQ(mirror_speech_model_sources(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace morvane::test
