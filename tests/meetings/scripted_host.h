// A MeetingsHost for tests: the simulated desktop, the scripted shared services over a temporary
// data folder, a dictionary held here, and decoding, recognition and summaries scripted by the
// test. Threads it is asked to start are joined by join_threads() and at its end.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "meetings/meetings_host.h"
#include "meetings/meetings_state.h"
#include "platform/sim/sim_platform.h"
#include "support/scripted_services.h"
#include "support/temp_dir.h"

namespace morvane::test {

// Records each path it decodes and gives one second of silence; an empty path fails.
class ScriptedDecoder final : public AudioFileDecoder {
 public:
  Result<std::vector<float>> decode(const std::filesystem::path& path) override;
  std::vector<std::string> paths() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> paths_;
};

class ScriptedMeetingsHost : public MeetingsHost {
 public:
  ScriptedMeetingsHost();
  ~ScriptedMeetingsHost() override;

  MeetingsState& meetings_state() override { return state; }
  std::mutex& long_job_lock() override { return long_job; }
  std::vector<Replacement> dictionary() override;
  bool any_engine_loaded() override { return engine_loaded; }
  EngineRef engine_for_language(std::string_view language) override;
  Result<std::vector<TranscriptSegment>> transcribe_long_audio(
      const EngineRef& engine, std::span<const float> samples, std::string_view language,
      LongAudioProgress& progress) override;
  bool summaries_available() override { return ai_available; }
  Result<std::string> summarize(std::string_view text) override;

  void join_threads();
  // Payloads of the events named `name` so far.
  std::vector<nlohmann::ordered_json> events(std::string_view name) const {
    return shared.events(name);
  }
  std::vector<std::string> decoded_paths() const;
  std::vector<std::string> summarized_texts() const;
  // A meeting's folder with a track file of `bytes` bytes.
  void write_track(std::string_view id, std::string_view file, size_t bytes);

  TempDir dir;
  sim::SimPlatform sim;
  ScriptedServices shared{sim.clock, dir.path() / "data"};
  MeetingsState state;
  std::mutex long_job;
  std::vector<Replacement> rules;
  bool engine_loaded = true;
  // Languages an engine is loaded for; empty: every language.
  std::vector<std::string> engine_languages;
  bool ai_available = true;
  // Recognition answers by the decoded file's name; a missing name gives no segments. A text
  // starting with "!" as the only segment is an error with the rest as its text.
  std::map<std::string, std::vector<TranscriptSegment>> segments_by_file;
  // Fractions each recognition reports, in order.
  std::vector<double> reported_fractions{0.0, 0.5, 1.0};
  // Summaries in order; one starting with "!" is an error with the rest as its text.
  std::deque<std::string> summaries;
  // Moved on after every event so that no emission falls to the throttle; 0 keeps time still.
  std::chrono::milliseconds advance_per_event{300};

 private:
  mutable std::mutex mu_;
  std::vector<std::string> summarized_;
  ScriptedDecoder& decoder_;
};

// A meeting with the given id and status and the usual names.
Meeting sample_meeting(std::string id, std::string status = "done");

}  // namespace morvane::test
