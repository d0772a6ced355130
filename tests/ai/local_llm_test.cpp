/*
 * Drives the local model server's whole life with a simulated process launcher and a fake clock,
 * while HTTP goes over real loopback connections to two FakeApi servers. LocalLlm asks the fixture
 * for a port, spawns the scripted engine, polls /health until it answers 200 and then posts the
 * chat. Tests script the health and chat replies, and server_, before the first ask(), and use
 * with_time() when the start has to wait on the clock. The last test adds the cloud path and its
 * fallback to the local model.
 */
#include "ai/local_llm.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "ai/ai_request.h"
#include "ai/fake_api.h"
#include "platform/sim/child_process.h"
#include "platform/sim/credential_store.h"
#include "platform/sim/system_facts.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "util/log.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kChat = "/v1/chat/completions";

std::string chat_reply(const std::string& content) {
  // nlohmann turns a braced list of string-keyed pairs into an object and other lists into arrays,
  // so the extra brace level is what makes choices an array holding one object.
  return nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

class LocalServer : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_ / "llama/llama-server", "");
    write_file(dir_ / "LLM/Qwen3.5-4B-Q4_K_M.gguf", "gguf");
    // Both servers answer alike by default; a single queued reply repeats, so one entry each is
    // enough for a whole test.
    for (FakeApi* api : {&llama_, &llama2_}) {
      api->reply("/health", {200, "{}"});
      api->reply(kChat, {200, chat_reply("Ответ")});
    }
    ports_ = {llama_.port(), llama2_.port()};
    LlmEnv env{processes_, clock_, system_, http_.get(), config_, [this]() -> Result<uint16_t> {
                 std::lock_guard lock(mu_);
                 // Ports are handed out in turn: the first start gets llama_, the second llama2_,
                 // the third llama_ again. The port thus tells which start a request went to.
                 uint16_t port = ports_.front();
                 ports_.push_back(port);
                 ports_.pop_front();
                 return port;
               }};
    llm_ = std::make_unique<LocalLlm>(std::move(env), dir_.path());
  }

  // Runs `work` on a thread while the fake clock moves on whenever someone sleeps on it.
  template <class F>
  auto with_time(F work) {
    auto done = std::async(std::launch::async, work);
    while (done.wait_for(2ms) != std::future_status::ready) {
      // Time moves one health interval at a step and only while something sleeps on the clock, so
      // a slow loopback request does not use up the server's start limit.
      if (clock_.waiting() > 0) clock_.advance(config_.health_interval);
    }
    return done.get();
  }
  Result<std::string> ask(uint64_t max_tokens = 100, std::string_view user = "User") {
    // The script is handed over at the first ask() so that a test can change server_ before it,
    // and call_once is needed because two threads may ask at the same time.
    std::call_once(scripted_, [this] { processes_.script("llama-server", server_); });
    return llm_->complete("Sys", user, max_tokens, 0.3);
  }

  sim::SimProgram server_{.runs_until_killed = true};  // how the engine behaves; set before ask()
  std::once_flag scripted_;
  std::mutex mu_;
  std::deque<uint16_t> ports_;
  FakeClock clock_;
  sim::SimProcessLauncher processes_{clock_};
  sim::SimSystemFacts system_;
  AiConfig config_;
  std::unique_ptr<HttpClient> http_ = make_curl_client();
  FakeApi llama_;
  FakeApi llama2_;
  TempDir dir_;
  // Declared last and so destroyed first, while the clock, the launcher and the fake servers it
  // works with still exist.
  std::unique_ptr<LocalLlm> llm_;
};

TEST_F(LocalServer, TwoRequestsAtOnceStartOneServerWithTheEngineArguments) {
  // The first poll gets 503 and later ones 200, since only() empties the queue and the last reply
  // repeats. The start therefore takes long enough for the second request to meet it.
  llama_.only("/health", {503, "loading"});
  llama_.reply("/health", {200, "{}"});
  auto both = with_time([this] {
    auto second = std::async(std::launch::async, [this] { return ask(40000); });
    Result<std::string> first = ask(40000);
    return std::make_pair(std::move(first), second.get());
  });
  EXPECT_EQ(both.first.value(), "Ответ");
  EXPECT_EQ(both.second.value(), "Ответ");

  auto spawned = processes_.spawned();
  ASSERT_EQ(spawned.size(), 1u);
  const std::string model = (dir_ / "LLM/Qwen3.5-4B-Q4_K_M.gguf").string();
  const std::string port = std::to_string(llama_.port());
  // Guards the index below: the key file's path is not known beforehand, so it is taken from the
  // arguments and then put into the expected list.
  ASSERT_EQ(spawned[0].args.size(), 19u);
  const std::string key_file = spawned[0].args[7];
  EXPECT_EQ(spawned[0].args,
            (std::vector<std::string>{"-m", model, "--host", "127.0.0.1", "--port", port,
                                      "--api-key-file", key_file, "--cors-origins",
                                      "http://127.0.0.1:" + port, "--no-cors-credentials", "-c",
                                      "16384", "-t", "2", "-ngl", "99", "--jinja", "--no-webui"}));
  EXPECT_EQ(fs::path(key_file).parent_path(), dir_.path());
  EXPECT_FALSE(fs::exists(key_file)) << "the key file outlived the server's start";
  EXPECT_EQ(spawned[0].working_dir, dir_ / "llama");
  auto chats = llama_.requests_to(kChat);
  ASSERT_EQ(chats.size(), 2u);
  // Both requests carry the server's key: 32 random bytes in hex, the same for both.
  const std::string auth = chats[0].header("Authorization");
  EXPECT_TRUE(std::regex_match(auth, std::regex("Bearer [0-9a-f]{64}"))) << auth;
  EXPECT_EQ(chats[1].header("Authorization"), auth);
  // nlohmann writes object keys in sorted order by default, so the body can be compared as one
  // string.
  EXPECT_EQ(chats[0].body,
            R"({"chat_template_kwargs":{"enable_thinking":false},"max_tokens":40000,)"
            R"("messages":[{"content":"Sys","role":"system"},{"content":"User","role":"user"}],)"
            R"("repeat_penalty":1.05,"temperature":0.3,"top_k":40,"top_p":0.9})");
}

TEST_F(LocalServer, AModelSwitchOrACrashStartsANewServer) {
  write_file(dir_ / "LLM/Qwen3-4B-Instruct-2507-Q4_K_M.gguf", "gguf");
  // Each spawned server lives for ten seconds of fake time, which lets the test end one by moving
  // the clock.
  server_ = {.runs_for = 10s};
  ASSERT_TRUE(with_time([this] { return ask(); }).ok());
  EXPECT_EQ(llm_->server_port(), llama_.port());

  llm_->select("qwen3-4b");
  ASSERT_TRUE(with_time([this] { return ask(); }).ok());
  EXPECT_EQ(llm_->server_port(), llama2_.port());
  EXPECT_EQ(processes_.spawned().size(), 2u);
  // Every server has a key of its own.
  EXPECT_NE(llama2_.requests_to(kChat).at(0).header("Authorization"),
            llama_.requests_to(kChat).at(0).header("Authorization"));

  // Eleven seconds outlast the ten that the server was given. The next request must notice the
  // exit and spawn a third process instead of using the dead port.
  clock_.advance(11s);  // the second server dies
  ASSERT_TRUE(with_time([this] { return ask(); }).ok());
  EXPECT_EQ(processes_.spawned().size(), 3u);
}

TEST_F(LocalServer, AServerThatNeverBecomesHealthyIsGivenUp) {
  config_.server_start_limit = 2s;
  // The 503 repeats for good, and the process stays alive, so the start limit is what ends the
  // wait.
  llama_.only("/health", {503, "loading"});
  EXPECT_EQ(with_time([this] { return ask(); }).error(), "ИИ-модуль слишком долго загружается");
  EXPECT_EQ(llm_->server_port(), std::nullopt);
}

TEST_F(LocalServer, AServerThatExitsWhileLoadingIsReported) {
  llama_.only("/health", {503, "loading"});
  // Here the process exits during loading, well before health turns good, and the error must name
  // the likely cause instead of reporting a slow start.
  server_ = {.exit_code = 1, .runs_for = 1s};
  EXPECT_EQ(with_time([this] { return ask(); }).error(),
            "Не удалось загрузить ИИ-модуль. Возможно, не хватает памяти: закройте тяжёлые "
            "программы или выберите модель поменьше");
}

TEST_F(LocalServer, AnIdleServerStopsAfterMoreThanTheLimit) {
  // No with_time() is needed: /health answers 200 at the first poll, so the start has nothing to
  // wait for.
  ASSERT_TRUE(ask().ok());
  clock_.advance(300s);
  // The watchdog's next tick finds it idle for longer than the limit. The clock moves in small
  // steps, and only while the watchdog waits on it, so a tick is never skipped.
  EXPECT_TRUE(test::eventually(
      [&] {
        if (clock_.waiting() > 0) clock_.advance(1s);
        return !llm_->server_port();
      },
      test::kBusyMachineDeadline, 1ms));
}

TEST_F(LocalServer, MissingFilesAndBadRepliesGiveTheirTexts) {
  llama_.only(kChat, {200, "<html>oops</html>", 0ms, "text/html"});
  EXPECT_EQ(ask().error(), "ИИ-модуль вернул непонятный ответ");
  // Well-formed JSON, but nested 100,000 deep: it has to end in the same error as the HTML page,
  // not in a stack overflow.
  llama_.only(kChat, {200, deeply_nested_json()});
  EXPECT_EQ(ask().error(), "ИИ-модуль вернул непонятный ответ");
  // This body parses but holds no answer, so it gives the text for an empty reply, not the one for
  // an unreadable reply.
  llama_.only(kChat, {500, R"({"error":{"message":"x"}})"});
  EXPECT_EQ(ask().error(), "ИИ-модуль вернул пустой ответ");

  llm_->select("qwen35-9b");  // not downloaded: the running server is stopped first
  EXPECT_EQ(ask().error(), "ИИ-модуль ещё не скачан. Откройте «ИИ и модели»");
  EXPECT_EQ(llm_->server_port(), std::nullopt);
  // Back to the model that is on disk, so the missing engine is the one thing left to report.
  llm_->select("qwen35-4b");
  std::filesystem::remove(dir_ / "llama/llama-server");
  EXPECT_EQ(ask().error(), "Движок ИИ не установлен. Скачайте модель в «ИИ и модели» ещё раз");
}

// A text that is not UTF-8 goes to the engine with U+FFFD instead of failing the request, and
// an answer with such bytes comes back as text.
TEST_F(LocalServer, IllFormedUtf8GoesOutAndComesBackAsReplacementCharacters) {
  // The final byte opens a two-byte sequence that never ends, so it comes back as one U+FFFD.
  llama_.only(kChat, {200, "{\"choices\":[{\"message\":{\"content\":\"Ответ \xD0\"}}]}"});
  // Neither byte is followed by a continuation byte, so each is replaced on its own: two U+FFFD
  // before the space.
  Result<std::string> r = ask(100, "\xC7\xE0 x");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Ответ \uFFFD");
  std::vector<Recorded> sent = llama_.requests_to(kChat);
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent.back().body.find("\"\uFFFD\uFFFD x\""), std::string::npos) << sent.back().body;
}

TEST(LocalLlmReply, ThinkBlocksAndMarkersAreRemoved) {
  EXPECT_EQ(clean_llm_reply("<think>a\nb</think>\n\nСлово "), "Слово");
  EXPECT_EQ(clean_llm_reply("<think>only</think>"), "");
  // With no closing tag just the marker goes; cutting to the end would lose the whole answer.
  EXPECT_EQ(clean_llm_reply("<think>open без конца"), "open без конца");
  EXPECT_EQ(clean_llm_reply("Ответ<|im_end|>"), "Ответ");
  // One still gives two threads and eight give six, while zero gets four, so it is handled apart
  // from small counts.
  EXPECT_EQ(llm_thread_count(1), 2u);
  EXPECT_EQ(llm_thread_count(8), 6u);
  EXPECT_EQ(llm_thread_count(0), 4u);
}

TEST_F(LocalServer, AFailedCloudRequestFallsBackToAReadyLocalModelWithALogLine) {
  sim::SimCredentialStore credentials;
  ASSERT_TRUE(credentials.write("Morvane/claude", {"Morvane", "sk-1"}).ok());
  config_.anthropic_base = "http://127.0.0.1:1";  // nothing listens there
  Settings settings;
  settings.cloud_ai = true;
  AiEnv env{credentials, http_.get(), config_, clock_};
  AiRequest request{"Sys", "User", 40000, 0.3, settings, AiTask::Prompts};

  LogRing ring;
  // ai_complete() does not go through ask(), so the engine has to be scripted here.
  std::call_once(scripted_, [this] { processes_.script("llama-server", server_); });
  Result<std::string> reply = ai_complete(env, *llm_, request);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, "Ответ");
  auto log = ring.snapshot();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("cloud AI failed: Нет связи с Claude. Проверьте интернет"),
            std::string::npos);
  // The request's token limit reaches the local model unchanged after the fallback.
  EXPECT_NE(llama_.requests_to(kChat)[0].body.find("\"max_tokens\":40000"), std::string::npos);

  std::filesystem::remove(dir_ / "LLM/Qwen3.5-4B-Q4_K_M.gguf");  // no local model
  // With no local model to fall back on, the cloud error is returned, not the one about the
  // missing model.
  EXPECT_EQ(ai_complete(env, *llm_, request).error(), "Нет связи с Claude. Проверьте интернет");

  // Stopped so that the next answer cannot come from the server the first request started.
  llm_->stop_server();
  // The request built above is used again, so this works only if it refers to settings instead of
  // holding a copy.
  settings.cloud_task_prompts = false;  // the task stays local: the local error comes back
  EXPECT_EQ(ai_complete(env, *llm_, request).error(),
            "ИИ-модуль ещё не скачан. Откройте «ИИ и модели»");
}

}  // namespace
}  // namespace morvane::test
