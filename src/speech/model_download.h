// Downloading the speech models: a whisper model file or the two GigaAM files, from the public
// model-hosting service into the data folder. Each file is written under a temporary name and
// renamed once it is complete, so an interrupted download never leaves a file that passes for a
// model. Progress goes to the pages as "model-progress" [model id, fraction].
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "speech/speech_host.h"
#include "util/http_client.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kModelProgressEvent = "model-progress";
inline constexpr std::string_view kGigaAmModelId = "GigaAM";
inline constexpr uint64_t kGigaAmVocabAssumedBytes = 2007;
// A body that stalls below one byte per second for this long counts as a broken connection.
inline constexpr std::chrono::seconds kModelDownloadIdleLimit{60};

// Where the model files are fetched: one base address per repository, each ending in "/".
struct SpeechModelSources {
  std::string whisper_base;
  std::string gigaam_base;
};
const SpeechModelSources& default_speech_model_sources();
// An address (ending in "/") under which a mirror holds both repositories, as "whisper.cpp/" and
// "gigaam-v3-onnx/" with the public service's layout; set, the program fetches its models there
// (a local copy for an offline site, a test's server).
inline constexpr std::string_view kModelMirrorVariable = "MORVANE_MODEL_MIRROR";
// The sources under a mirror's address; a malformed address (not http(s), no trailing "/") gives
// none.
std::optional<SpeechModelSources> mirror_speech_model_sources(std::string_view mirror);
// The whisper.cpp repository's address of a catalogue file, and the GigaAM repository's address
// of one of its files (pinned to one commit).
std::string whisper_model_url(const SpeechModelSources& sources, std::string_view file);
std::string gigaam_file_url(const SpeechModelSources& sources, std::string_view file);

// What a download needs besides the host: the addresses and the engine reloads that follow a
// successful one (the speech engines' own in the program, fakes in tests).
struct ModelDownloadEnv {
  SpeechModelSources sources;
  std::function<void(SpeechHost&)> reload_whisper;
  std::function<void(SpeechHost&)> reload_gigaam;
};
ModelDownloadEnv program_model_download_env();

// Sends "model-progress" [model id, fraction] to every window.
struct ModelProgressReporter {
  SpeechHost* host;
  std::string model_id;
};
void emit_model_progress(const ModelProgressReporter& reporter, double fraction);

// One file: GET `url` into `final_path` through "<final_path>.part" (see util/download.h: the
// partial file never stays behind). `assumed_total` stands in for a missing content length.
// Progress events go through `reporter` when it is given; a raised `stop` ends the transfer. The
// error is the text the command replies with.
Status download_model_file(HttpClient& http, const std::string& url,
                           const std::filesystem::path& final_path, uint64_t assumed_total,
                           const ModelProgressReporter* reporter,
                           const std::atomic<bool>* stop = nullptr);

// The whole download of "turbo", "small" or "GigaAM": one at a time (a request while another
// runs succeeds at once without doing anything); on success selects the model in the settings,
// saves them and reloads the engine. Any other id is refused with "Неизвестная модель".
Status download_speech_model(SpeechHost& host, std::string_view id, const ModelDownloadEnv& env);

// At the program's end, after `stopping` is raised: waits on the clock, at most `limit`, until
// no model download runs, so the one in flight has seen the flag at its next piece and removed
// its partial file before the process ends. False when one still runs.
bool wait_for_model_download_end(SpeechState& state, Clock& clock, std::chrono::nanoseconds limit);

}  // namespace morvane
