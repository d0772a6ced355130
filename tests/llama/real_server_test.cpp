// The real llama.cpp server (built by scripts/setup) answering a chat request through the local
// model service, on a tiny model generated at build time whose words are known.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "ai/ai_request.h"
#include "ai/local_llm.h"
#include "platform/linux/child_process.h"
#include "platform/sim/credential_store.h"
#include "platform/sim/system_facts.h"
#include "support/temp_dir.h"
#include "util/files.h"
#include "util/free_port.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

// The local model service on the generated model, with `engine` as its server program.
struct ModelService {
  explicit ModelService(const std::string& engine, std::chrono::seconds limit) {
    fs::create_directories(dir / "LLM");
    fs::copy_file(MORVANE_TINY_GGUF, dir / "LLM" / "Qwen3.5-4B-Q4_K_M.gguf");
    config.bundled_engine = engine;
    config.server_start_limit = limit;
    config.local_chat_timeout = limit;
    local = std::make_unique<LocalLlm>(
        LlmEnv{processes, clock, system, http.get(), config, [] { return find_free_port(); }},
        dir.path());
  }
  ~ModelService() { local->stop_server(); }

  // A short chat answer, which must consist of the model's known words.
  void expect_reply() {
    ASSERT_TRUE(local->ready());
    sim::SimCredentialStore credentials;
    AiEnv env{credentials, http.get(), config, clock};
    Settings settings;  // no cloud: the local model answers
    Result<std::string> reply = ai_complete(env, *local,
                                            {.system = "Answer briefly.",
                                             .user = "Привет! Say something.",
                                             .max_tokens = 6,
                                             .temperature = 0.3,
                                             .settings = settings});
    ASSERT_TRUE(reply) << reply.error();
    std::istringstream words(*reply);
    const std::set<std::string> known = {"tiny", "model", "reply", "words"};
    int count = 0;
    for (std::string word; words >> word; ++count) EXPECT_TRUE(known.count(word)) << *reply;
    EXPECT_GE(count, 1) << *reply;
  }

  TempDir dir;
  Clock& clock = system_clock_instance();
  linux_os::LinuxProcessLauncher processes{clock};
  sim::SimSystemFacts system;
  std::unique_ptr<HttpClient> http = make_curl_client();
  AiConfig config;
  std::unique_ptr<LocalLlm> local;
};

TEST(RealLlamaServer, AnswersAChatRequestWithTheGeneratedModel) {
  ASSERT_TRUE(fs::exists(MORVANE_LLAMA_SERVER)) << "run scripts/setup to build llama-server";
  ModelService model(MORVANE_LLAMA_SERVER, std::chrono::seconds(60));
  ASSERT_NO_FATAL_FAILURE(model.expect_reply());
  LocalLlm& local = *model.local;
  std::unique_ptr<HttpClient>& http = model.http;
  TempDir& dir = model.dir;

  ASSERT_TRUE(local.server_port().has_value());
  const uint16_t port = *local.server_port();
  // The key reached the server through a file that is gone now.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".llama-key-")) << entry.path();
  }

  // Neither another program nor a web page (cross-site, or through a rebound host name, which
  // sends the attacker's name as Host) has the key, so the server refuses them all.
  const std::string chat = R"({"messages":[{"role":"user","content":"hi"}],"max_tokens":2})";
  struct Case {
    const char* name;
    HttpHeaders headers;
  };
  const Case cases[] = {
      {"no key", {{"Content-Type", "application/json"}}},
      {"a wrong key", {{"Content-Type", "application/json"}, {"Authorization", "Bearer guess"}}},
      {"a foreign Host", {{"Content-Type", "application/json"}, {"Host", "attacker.example"}}},
      {"a foreign Origin",
       {{"Content-Type", "application/json"}, {"Origin", "https://attacker.example"}}},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.method = "POST";
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/chat/completions";
    request.headers = c.headers;
    request.body = chat;
    request.timeout = std::chrono::seconds(30);
    Result<HttpResponse> refused = http->send(request);
    ASSERT_TRUE(refused) << c.name << ": " << refused.error();
    EXPECT_EQ(refused->status, 401) << c.name << ": " << refused->body;
    EXPECT_NE(refused->header("access-control-allow-origin"), "https://attacker.example") << c.name;
    EXPECT_NE(refused->header("access-control-allow-credentials"), "true") << c.name;
  }
  // A browser's preflight from a foreign page is not let through with credentials either.
  HttpRequest preflight;
  preflight.method = "OPTIONS";
  preflight.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/chat/completions";
  preflight.headers = {{"Origin", "https://attacker.example"},
                       {"Access-Control-Request-Method", "POST"}};
  Result<HttpResponse> answer = http->send(preflight);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(answer->header("access-control-allow-origin"), "https://attacker.example");
  EXPECT_NE(answer->header("access-control-allow-credentials"), "true");

  local.stop_server();
  EXPECT_FALSE(local.server_port().has_value());
}

// The server chooses its CPU back end at run time, so it answers on a processor without AVX
// (qemu's Nehalem: SSE4.2 and nothing newer) instead of dying of an illegal instruction.
TEST(RealLlamaServer, AnswersOnAProcessorWithoutAvx) {
  ASSERT_TRUE(fs::exists(MORVANE_LLAMA_SERVER)) << "run scripts/setup to build llama-server";
  const char* qemu = "/usr/bin/qemu-x86_64";
  ASSERT_TRUE(fs::exists(qemu)) << "qemu-x86_64 is missing (scripts/setup installs qemu-user)";
  TempDir bin;
  const fs::path emulated = bin / "llama-server";
  std::ostringstream script;
  script << "#!/bin/sh\nexec " << qemu << " -cpu Nehalem '" << MORVANE_LLAMA_SERVER << "' \"$@\"\n";
  ASSERT_TRUE(write_file_atomic(emulated, script.str()));
  fs::permissions(emulated, fs::perms::owner_all);
  ModelService model(emulated.string(), std::chrono::seconds(90));
  ASSERT_NO_FATAL_FAILURE(model.expect_reply());
}

}  // namespace
}  // namespace morvane::test
