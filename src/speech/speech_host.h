// What the speech engines need of the running program: the data folder, their state record, the
// settings, the network and the pages. The shell implements it; tests give their own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "speech/speech_state.h"
#include "store/settings.h"

namespace morvane {

class Clock;
class HttpClient;

class SpeechHost {
 public:
  virtual ~SpeechHost() = default;
  virtual const std::filesystem::path& data_dir() const = 0;
  virtual SpeechState& speech_state() = 0;
  // A copy of the live settings.
  virtual Settings settings() = 0;
  // Changes the live settings and writes them to settings.json, serialised with every other
  // settings change.
  virtual void change_settings(const std::function<void(Settings&)>& change) = 0;
  // Sends the state view to every page.
  virtual void broadcast_state() = 0;
  virtual void emit_event(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // The network client; null where there is no network.
  virtual HttpClient* http() = 0;
  virtual Clock& clock() = 0;
  // Called after a whisper engine was loaded into its slot: the shell may start the automatic
  // download of the local language model.
  virtual void whisper_engine_ready() = 0;
  // A host of its own for a thread of the speech subsystem; valid while the speech state is.
  virtual std::unique_ptr<SpeechHost> for_thread() = 0;
};

}  // namespace morvane
