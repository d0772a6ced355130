/*
 * Plays the application around the media code: engine, AI, history and environment all answer from
 * fields that a test sets. Calls made by the media code are recorded under one mutex and handed
 * back as copies. Each event wakes the threads in wait_until, which then check their condition
 * again. Callbacks and events must run with that mutex free, because the event handler locks it
 * too.
 */
#include "media/scripted_host.h"

#include <chrono>
#include <thread>

#include "media/job_queue.h"
#include "services/events.h"

namespace morvane::test {

ScriptedHost::ScriptedHost() : MediaHost(shared) {
  shared.desktop = sim.platform();
  std::filesystem::create_directories(shared.data_dir());
  std::filesystem::create_directories(dir.path() / "tmp");
  shared.live_settings = default_settings();
  // Waiters on wait_until look again after every event; time may move on with each.
  shared.on_event = [this](std::string_view, const nlohmann::ordered_json&) {
    // Time moves before the waiters are woken, so the condition they check already sees the new
    // time.
    if (advance_per_event.count() > 0) sim.clock.advance(advance_per_event);
    { std::lock_guard lock(mu_); }
    cv_.notify_all();
  };
  // Set but empty, so a search through this variable finds no programs of the machine running the
  // tests.
  environment["PATH"] = "";
  places.template_path = std::filesystem::path(MORVANE_SOURCE_DIR) / "src" / "media" / "davinci" /
                         "morvane_davinci.lua";
  // Waits in the media state follow the simulated clock, so they move on when a test advances it.
  state.wait_clock = &sim.clock;
}

ScriptedHost::~ScriptedHost() {
  // The clock is set again in case a test replaced it; the threads are then stopped while the
  // members they use still exist.
  state.wait_clock = &sim.clock;
  stop_media(state);
}

DictionaryCopy ScriptedHost::dictionary() {
  // Fetched before the mutex is taken, so it is not held during a call into the services.
  Settings settings = shared.settings();
  std::lock_guard lock(mu_);
  return {std::move(settings), rules};
}

void ScriptedHost::push_history(Entry entry) {
  {
    std::lock_guard lock(mu_);
    // Newest entries come first, so cutting at 2000 drops the oldest: entry 2001 pushes out the
    // first one.
    history_.insert(history_.begin(), std::move(entry));
    if (history_.size() > 2000) history_.resize(2000);
  }
  // Sent after the lock is released, since the event handler takes the same non-recursive mutex.
  emit(shared, HistoryChanged{});
}

std::optional<std::string> ScriptedHost::env(std::string_view name) {
  std::lock_guard lock(mu_);
  auto it = environment.find(std::string(name));
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

namespace {

// An engine that is only ever handed back: the scripted host does the recognising.
class StandInEngine final : public Engine {
 public:
  EngineKind kind() const override { return EngineKind::Whisper; }
  std::string_view model_id() const override { return "small"; }
  Result<std::string> recognize_clip(std::span<const float>, const ClipRequest&) const override {
    return err("not used");
  }
  Result<std::vector<TranscriptSegment>> recognize_long(std::span<const float>,
                                                        const LongAudioJob&) const override {
    return err("not used");
  }
};

}  // namespace

EngineRef ScriptedHost::engine_for_language(std::string_view) {
  // Null stands for a model that is not loaded.
  if (!engine_loaded) return nullptr;
  return std::make_shared<const StandInEngine>();
}

EngineRef ScriptedHost::wait_for_loading_engine(std::string_view lang, const CancelFlag& cancel) {
  ++load_waits;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls in real time, not on the simulated clock, and ends on loading, cancellation or after 20
  // seconds. The engine is then asked for in each case, so the caller has to check for null and
  // for cancellation itself.
  while (model_loading && !cancel->load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return engine_for_language(lang);
}

Result<std::vector<TranscriptSegment>> ScriptedHost::transcribe_long_audio(
    const EngineRef&, std::span<const float> samples, std::string_view lang,
    const MediaAudioProgress& progress, const CancelFlag& cancel) {
  {
    std::lock_guard lock(mu_);
    // Recorded before the outcome is known, so failed recognitions are counted as well.
    recognitions_.push_back({samples.size(), std::string(lang)});
  }
  // A test's own function takes over completely; otherwise half progress is reported once and the
  // prepared segments are returned.
  if (recognise) return recognise(samples, progress, cancel);
  if (progress) progress(0.5);
  return segments;
}

// Returns at once, as if nobody were dictating.
void ScriptedHost::wait_while_dictating(const CancelFlag&) {}

bool ScriptedHost::ai_available(MediaAiTask task) {
  return task == MediaAiTask::Summaries ? summaries_available : translation_available;
}

Result<std::string> ScriptedHost::summarize(std::string_view,
                                            const std::function<void(std::string)>& on_progress) {
  // Progress is reported before locking, because the callback may send an event, whose handler
  // needs the mutex.
  for (const std::string& text : summary_progress) on_progress(text);
  std::lock_guard lock(mu_);
  std::string answer = ai_answers.empty() ? "" : ai_answers.front();
  if (!ai_answers.empty()) ai_answers.pop_front();
  // A leading exclamation mark turns an answer into an error: "!x" fails with "x". With no answers
  // left the result is an empty success.
  if (!answer.empty() && answer[0] == '!') return err(answer.substr(1));
  return answer;
}

Result<std::string> ScriptedHost::translate(std::string_view text, std::string_view lang) {
  std::lock_guard lock(mu_);
  // Draws on the same answers as summaries, and the request is recorded even if its answer is a
  // failure.
  translations_.push_back(std::string(lang) + ":" + std::string(text));
  std::string answer = ai_answers.empty() ? "" : ai_answers.front();
  if (!ai_answers.empty()) ai_answers.pop_front();
  if (!answer.empty() && answer[0] == '!') return err(answer.substr(1));
  return answer;
}

std::vector<std::string> ScriptedHost::stages_of(uint64_t id) const {
  std::vector<std::string> stages;
  for (const nlohmann::ordered_json& list : events("media")) {
    for (const auto& job : list) {
      if (job["id"] != id) continue;
      std::string stage = job["stage"];
      // Each event lists the jobs anew, so repeats in a row are dropped: queued, queued, done
      // gives queued, done.
      if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    }
  }
  return stages;
}

std::vector<Entry> ScriptedHost::history() const {
  std::lock_guard lock(mu_);
  return history_;
}

std::vector<RecognitionCall> ScriptedHost::recognitions() const {
  std::lock_guard lock(mu_);
  return recognitions_;
}

std::vector<std::string> ScriptedHost::translations_asked() const {
  std::lock_guard lock(mu_);
  return translations_;
}

bool ScriptedHost::wait_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::unique_lock lock(mu_);
  while (true) {
    // The condition runs unlocked because it may call methods that lock this mutex themselves.
    lock.unlock();
    bool ok = done();
    lock.lock();
    if (ok) return true;
    // An event can slip in between the check and this wait. Waking at least every 20 ms covers
    // that, and also conditions that no event announces, such as a file appearing.
    if (cv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                    std::chrono::milliseconds(20))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
  }
}

std::string ScriptedHost::wait_final(uint64_t id) {
  std::string stage;
  wait_until([&] {
    std::vector<std::string> stages = stages_of(id);
    if (stages.empty()) return false;
    stage = stages.back();
    return stage == "done" || stage == "failed" || stage == "cancelled";
  });
  // After a timeout this is the last stage seen, or an empty string if the job never appeared.
  return stage;
}

std::string media_payload_text(const nlohmann::ordered_json& payload) {
  return payload.dump();
}

}  // namespace morvane::test
