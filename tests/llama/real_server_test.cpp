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
#include "util/free_port.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

TEST(RealLlamaServer, AnswersAChatRequestWithTheGeneratedModel) {
  ASSERT_TRUE(fs::exists(MORVANE_LLAMA_SERVER)) << "run scripts/setup to build llama-server";
  TempDir dir;
  fs::create_directories(dir / "LLM");
  fs::copy_file(MORVANE_TINY_GGUF, dir / "LLM" / "Qwen3.5-4B-Q4_K_M.gguf");

  Clock& clock = system_clock_instance();
  linux_os::LinuxProcessLauncher processes(clock);
  sim::SimSystemFacts system;
  std::unique_ptr<HttpClient> http = make_curl_client();
  AiConfig config;
  config.bundled_engine = MORVANE_LLAMA_SERVER;
  config.server_start_limit = std::chrono::seconds(60);
  config.local_chat_timeout = std::chrono::seconds(60);
  LocalLlm local({processes, clock, system, http.get(), config, [] { return find_free_port(); }},
                 dir.path());
  ASSERT_TRUE(local.ready());

  sim::SimCredentialStore credentials;
  AiEnv env{credentials, http.get(), config, clock};
  Settings settings;  // no cloud: the local model answers
  Result<std::string> reply = ai_complete(env, local,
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

  ASSERT_TRUE(local.server_port().has_value());
  local.stop_server();
  EXPECT_FALSE(local.server_port().has_value());
}

}  // namespace
}  // namespace morvane::test
