/*
 * Binds the speech commands to the host: each handler does its work through the host's services
 * and speech state, then replies null, or for a failed download the error text. The download
 * addresses are worked out anew for each request.
 */
#include "speech/speech_commands.h"

#include "command/typed_command.h"
#include "speech/catalog.h"
#include "speech/engine_loading.h"
#include "speech/model_download.h"

namespace morvane {

namespace {

// A speech model by its catalogue id.
struct ModelArgs {
  std::string id;
  static constexpr auto args() { return std::tuple{arg("id", &ModelArgs::id)}; }
};

}  // namespace

CommandTable speech_commands(SpeechHost& host) {
  using namespace command_kinds;
  auto download = [&host](const ModelArgs& a) -> CommandReply {
    Status done = download_speech_model(host, a.id, program_model_download_env());
    if (!done) return err(done.error());
    return nlohmann::ordered_json(nullptr);
  };
  auto gigaam_delete = [&host](const CommandArgs&) -> CommandReply {
    // The slot is emptied before the files are deleted; this also raises the generation, so a load
    // already under way does not put the engine back.
    empty_gigaam_slot(host.speech_state());
    (void)delete_gigaam_files(host.services().data_dir());
    host.services().change_settings([](Settings& s) { s.gigaam = false; });
    host.services().broadcast_state();
    return nlohmann::ordered_json(nullptr);
  };
  return {
      typed_command<ModelArgs>("download_model", A, download),
      {"gigaam_delete", S, {}, gigaam_delete},
  };
}

}  // namespace morvane
