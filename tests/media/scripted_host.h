// A MediaHost for tests: the simulated desktop, the scripted shared services over a temporary
// data folder, a dictionary held here, and recognition and AI answers scripted by the test.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/media_host.h"
#include "media/media_state.h"
#include "platform/sim/sim_platform.h"
#include "support/scripted_services.h"
#include "support/temp_dir.h"

namespace morvane::test {

// One long-audio recognition as the host saw it.
struct RecognitionCall {
  size_t samples = 0;
  std::string language;
};

class ScriptedHost : public MediaHost {
 public:
  ScriptedHost();
  ~ScriptedHost() override;

  MediaState& media_state() override { return state; }
  std::mutex& long_job_lock() override { return long_job; }
  DictionaryCopy dictionary() override;
  void push_history(Entry entry) override;
  std::optional<std::string> env(std::string_view name) override;
  std::filesystem::path temp_dir() override { return dir.path() / "tmp"; }
  int64_t process_id() override { return 4242; }
  std::string ui_language() override { return language; }
  EditorScriptPlaces editor_script_places() override { return places; }
  EngineRef engine_for_language(std::string_view language) override;
  EngineRef wait_for_loading_engine(std::string_view language, const CancelFlag& cancel) override;
  Result<std::vector<TranscriptSegment>> transcribe_long_audio(const EngineRef& engine,
                                                               std::span<const float> samples,
                                                               std::string_view language,
                                                               const MediaAudioProgress& progress,
                                                               const CancelFlag& cancel) override;
  void wait_while_dictating(const CancelFlag& cancel) override;
  bool ai_available(MediaAiTask task) override;
  Result<std::string> summarize(std::string_view text,
                                const std::function<void(std::string)>& on_progress) override;
  Result<std::string> translate(std::string_view text, std::string_view language) override;

  // Events named `name` so far.
  std::vector<nlohmann::ordered_json> events(std::string_view name) const {
    return shared.events(name);
  }
  // The stages of job `id` in every "media" event so far, repeats collapsed.
  std::vector<std::string> stages_of(uint64_t id) const;
  std::vector<Entry> history() const;
  std::vector<RecognitionCall> recognitions() const;
  std::vector<std::string> translations_asked() const;
  // Blocks (for real, at most 60 s: ten minutes of audio decode slowly on a loaded machine or in
  // an instrumented build) until `done` holds; checked on each event.
  bool wait_until(const std::function<bool()>& done);
  // Waits until an event shows job `id` in a final stage; that stage's text.
  std::string wait_final(uint64_t id);

  TempDir dir;
  sim::SimPlatform sim;
  ScriptedServices shared{sim.clock, dir.path() / "data"};
  // The simulated desktop the jobs see, with the launcher and the network a test gives.
  ProcessLauncher*& launcher = shared.desktop.processes;
  HttpClient*& http_client = shared.desktop.http;
  MediaState state;
  std::mutex long_job;
  std::vector<Replacement> rules;
  std::map<std::string, std::string> environment;
  std::string language = "ru";
  EditorScriptPlaces places;
  std::atomic<bool> engine_loaded{true};
  // While raised, wait_for_loading_engine waits (for real, at most 20 s), as for a model load.
  std::atomic<bool> model_loading{false};
  std::atomic<int> load_waits{0};  // calls of wait_for_loading_engine
  bool summaries_available = true;
  bool translation_available = true;
  // Recognition: the segments (or error) to return; `recognise` may replace the whole answer.
  std::vector<TranscriptSegment> segments{{"Привет мир.", 0.0, 1.5}};
  std::function<Result<std::vector<TranscriptSegment>>(
      std::span<const float>, const MediaAudioProgress&, const CancelFlag&)>
      recognise;
  // AI: answers in order; an answer starting with "!" is an error with the rest as its text.
  std::deque<std::string> ai_answers;
  std::vector<std::string> summary_progress;  // texts passed to on_progress, in order
  // When set, the fake clock moves on this much after every event, so that no progress update
  // falls to the event's throttle.
  std::chrono::milliseconds advance_per_event{0};

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Entry> history_;
  std::vector<RecognitionCall> recognitions_;
  std::vector<std::string> translations_;
};

// A whole media job list as JSON, for exact checks.
std::string media_payload_text(const nlohmann::ordered_json& payload);

}  // namespace morvane::test
