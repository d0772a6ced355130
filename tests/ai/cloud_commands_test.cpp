#include <gtest/gtest.h>

#include "ai/ai_commands.h"
#include "ai/cloud_stt.h"
#include "ai/fake_api.h"
#include "ai/providers.h"
#include "ai/test_ai_host.h"
#include "platform/sim/sim_platform.h"
#include "support/temp_dir.h"
#include "util/log.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

const std::string kStt = "/v1/audio/transcriptions";
constexpr const char* kKey = "sk-secret-777";

class CloudCommands : public ::testing::Test {
 protected:
  CloudCommands() {
    AiConfig& c = host_.state_.config;
    c.anthropic_base = c.openai_base = c.gemini_base = api_.base();
  }
  AiEnv env() { return ai_env(host_); }

  FakeApi api_;
  TestAiHost host_;
};

TEST_F(CloudCommands, TranscriptionUploadsTheExactFormAndRetriesTheDefaultModelOnce) {
  ASSERT_TRUE(store_api_key(host_.sim_.credentials, "openai", kKey));
  host_.sim_.clock.set_wall(WallTime{} + std::chrono::nanoseconds(1'700'000'000'123'456'789));
  api_.reply(kStt, {404, R"({"error":{"message":"no model"}})"});
  api_.reply(kStt, {200, R"({"text":"  Привет  "})"});
  Settings settings;
  settings.cloud_stt_model = "";
  EXPECT_EQ(cloud_transcribe(env(), "WAVDATA", "auto", "", settings).value(), "Привет");

  auto sent = api_.requests_to(kStt);
  ASSERT_EQ(sent.size(), 2u);
  const std::string b = "Morvane-1700000000123456789";
  EXPECT_EQ(sent[0].header("Content-Type"), "multipart/form-data; boundary=" + b);
  EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(sent[0].parts,
            (std::vector<std::string>{"file[audio.wav|audio/wav]=WAVDATA", "model=gpt-transcribe",
                                      "response_format=json"}));
  EXPECT_EQ(sent[1].parts[1], "model=gpt-4o-transcribe");

  EXPECT_EQ(transcription_form("B", "m", "", "подсказка", "W"),
            "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nm\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\njson\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\n\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nподсказка\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
            "Content-Type: audio/wav\r\n\r\nW\r\n--B--\r\n");
}

TEST_F(CloudCommands, TranscriptionErrors) {
  Settings settings;
  EXPECT_EQ(cloud_transcribe(env(), "W", "ru", "", settings).error(), "Ключ OpenAI не указан");
  ASSERT_TRUE(store_api_key(host_.sim_.credentials, "openai", kKey));
  settings.cloud_stt_model = "gpt-4o-mini-transcribe";
  api_.only(kStt, {404, R"({"error":{"message":"gone"}})"});
  EXPECT_EQ(cloud_transcribe(env(), "W", "ru", "", settings).error(),
            "OpenAI ответил ошибкой 404: gone");
  EXPECT_EQ(api_.requests_to(kStt).size(), 1u);  // no retry for another model
  settings.cloud_stt_model = "";
  api_.only(kStt, {401, "{}"});
  EXPECT_EQ(cloud_transcribe(env(), "W", "ru", "", settings).error(),
            "Ключ OpenAI не подходит. Проверьте его в личном кабинете");
  api_.only(kStt, {200, "not json"});
  EXPECT_EQ(cloud_transcribe(env(), "W", "ru", "", settings).error(), "OpenAI вернул пустой текст");
}

TEST_F(CloudCommands, SavingAKeyChecksItWithTheProvider) {
  api_.only("/v1beta/models", {400, "{}"});
  EXPECT_EQ(ai_save_key(host_, "gemini", " g-key\n").error(),
            "Ключ Gemini (Google) не подходит. Проверьте его в личном кабинете");
  api_.only("/v1/models", {400, R"({"error":{"message":"bad"}})"});
  EXPECT_EQ(ai_save_key(host_, "openai", "sk-1").error(),
            "ChatGPT (OpenAI) ответил ошибкой 400: bad");
  api_.only("/v1/models", {200, "not json"});
  ASSERT_TRUE(ai_save_key(host_, "claude", "  sk-ant-1 \n"));
  auto sent = api_.requests();
  EXPECT_EQ(sent[0].target, "/v1beta/models?pageSize=1");
  EXPECT_EQ(sent[0].header("x-goog-api-key"), "g-key");
  EXPECT_EQ(sent[1].header("authorization"), "Bearer sk-1");
  EXPECT_EQ(sent[2].target, "/v1/models?limit=1");
  EXPECT_EQ(sent[2].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(host_.sim_.credentials.entries().at("Morvane/claude").secret, "sk-ant-1");
  EXPECT_EQ(host_.sim_.credentials.entries().size(), 1u);

  EXPECT_EQ(ai_save_key(host_, "mistral", "k").error(), "Неизвестный провайдер");
  ASSERT_TRUE(ai_save_key(host_, "claude", "   "));  // blank: deleted without a request
  EXPECT_TRUE(host_.sim_.credentials.entries().empty());
  EXPECT_EQ(api_.requests().size(), 3u);

  host_.state_.config.gemini_base = "http://127.0.0.1:1";
  EXPECT_EQ(ai_save_key(host_, "gemini", "g").error(),
            "Нет связи с Gemini (Google). Проверьте интернет");
}

// Such keys cannot go into a request header; they were reported as a lost connection.
TEST_F(CloudCommands, AKeyWithALineBreakOrNulIsMalformedAndNothingIsSent) {
  const std::string malformed =
      "Ключ ChatGPT (OpenAI) содержит недопустимые символы (например, перенос строки). "
      "Скопируйте его заново";
  using namespace std::string_literals;
  for (const std::string& key : {"sk-1\r\nX-Other: 1"s, "sk\n1"s, "sk\r1"s, "sk\0x"s}) {
    EXPECT_EQ(ai_save_key(host_, "openai", key).error(), malformed) << key;
  }
  EXPECT_TRUE(api_.requests().empty());
  EXPECT_TRUE(host_.sim_.credentials.entries().empty());
}

TEST_F(CloudCommands, ADeeplyNestedReplyToRecognitionOrTheKeyCheckIsAnError) {
  const std::string deep = deeply_nested_json();
  ASSERT_TRUE(store_api_key(host_.sim_.credentials, "openai", kKey));
  Settings settings;
  settings.cloud_stt_model = "gpt-4o-mini-transcribe";
  api_.only(kStt, {200, deep});
  EXPECT_EQ(cloud_transcribe(env(), "W", "ru", "", settings).error(), "OpenAI вернул пустой текст");
  api_.only(kStt, {500, deep});
  EXPECT_EQ(cloud_transcribe(env(), "W", "ru", "", settings).error(),
            "OpenAI ответил ошибкой 500: " + deep.substr(0, 200));
  api_.only("/v1/models", {400, deep});
  EXPECT_EQ(ai_save_key(host_, "openai", "sk-1").error(),
            "ChatGPT (OpenAI) ответил ошибкой 400: " + deep.substr(0, 200));
}

TEST_F(CloudCommands, TheConnectionTestReportsTheTimeAndTheAnswer) {
  host_.settings_.cloud_provider = "openai";
  EXPECT_EQ(ai_test(host_).error(), "Ключ облачного ИИ не указан");
  ASSERT_TRUE(store_api_key(host_.sim_.credentials, "openai", kKey));
  api_.only("/v1/chat/completions",
            {200, R"({"choices":[{"message":{"content":" Всё работает. "}}]})"});
  EXPECT_EQ(ai_test(host_).value(), "Ответ за 0.0 с: Всё работает.");
  auto sent = api_.requests_to("/v1/chat/completions");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].body.find("Answer in one short sentence in Russian."), std::string::npos);
  EXPECT_NE(sent[0].body.find("\"max_completion_tokens\":1024"), std::string::npos);
}

TEST_F(CloudCommands, AStoredKeyAppearsInNoReplyEventLogOrFile) {
  LogRing ring;
  api_.only("/v1/models", {200, "{}"});
  ASSERT_TRUE(ai_save_key(host_, "openai", kKey));
  std::vector<std::string> seen;
  api_.only("/v1/chat/completions",
            {500, std::string(R"({"error":{"message":"key )") + kKey + "\"}}"});
  api_.only(kStt, {500, std::string("echo ") + kKey});
  host_.settings_.cloud_provider = "openai";
  seen.push_back(ai_test(host_).error());
  seen.push_back(cloud_transcribe(env(), "W", "ru", "", Settings{}).error());
  seen.push_back(ai_info(host_).dump());
  seen.push_back(ai_save_key(host_, "openai", std::string(kKey) + "x").error());
  for (const std::string& line : ring.snapshot()) seen.push_back(line);
  for (const std::string& e : host_.events()) seen.push_back(e);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(host_.dir_.path())) {
    seen.push_back(read_file(entry.path()));
  }
  for (const std::string& text : seen) EXPECT_EQ(text.find(kKey), std::string::npos) << text;
}

}  // namespace
}  // namespace morvane::test
