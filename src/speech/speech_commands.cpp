#include "speech/speech_commands.h"

#include "speech/model_download.h"

namespace morvane {

CommandTable speech_commands(SpeechHost& host) {
  using namespace command_kinds;
  auto download = [&host](const CommandArgs& a) -> CommandReply {
    Status done =
        download_speech_model(host, a.value<std::string>("id"), program_model_download_env());
    if (!done) return err(done.error());
    return nlohmann::ordered_json(nullptr);
  };
  return {{"download_model", A, {{"id", kString}}, download, {}}};
}

}  // namespace morvane
