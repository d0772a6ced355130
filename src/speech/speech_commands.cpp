#include "speech/speech_commands.h"

#include "speech/catalog.h"
#include "speech/engine_loading.h"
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
  auto gigaam_delete = [&host](const CommandArgs&) -> CommandReply {
    empty_gigaam_slot(host.speech_state());
    (void)delete_gigaam_files(host.data_dir());
    host.change_settings([](Settings& s) { s.gigaam = false; });
    host.broadcast_state();
    return nlohmann::ordered_json(nullptr);
  };
  return {
      {"download_model", A, {{"id", kString}}, download, {}},
      {"gigaam_delete", S, {}, gigaam_delete, {}},
  };
}

}  // namespace morvane
