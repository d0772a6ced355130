// A dictation host over the simulated desktop with a fake clock, scripted speech engines and
// scripted AI steps; what the controller shows, plays and emits is recorded for the tests.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dictation/controller.h"
#include "dictation/dictation_host.h"
#include "dictation/stop.h"
#include "platform/sim/sim_platform.h"
#include "support/eventually.h"
#include "support/scripted_services.h"
#include "support/temp_dir.h"
#include "util/threads.h"
#include "util/timers.h"

namespace morvane::test {

using namespace std::chrono_literals;

inline constexpr WindowHandle kEditor = 11, kChat = 12, kDesktop = 13, kOwnWindow = 14;
inline constexpr CaptureConfig kMic16k{1, 16000, SampleFormat::F32, "F32"};

// An engine whose clip recognition is a script: the request in, the text (or an error) out; it
// may spend time on the fake clock first.
class ScriptedEngine final : public Engine {
 public:
  using Script = std::function<Result<std::string>(const ClipRequest&)>;
  ScriptedEngine(EngineKind kind, std::string id, Clock& clock)
      : kind_(kind), id_(std::move(id)), clock_(clock) {}

  EngineKind kind() const override { return kind_; }
  std::string_view model_id() const override { return id_; }
  Result<std::string> recognize_clip(std::span<const float> samples,
                                     const ClipRequest& request) const override {
    Script script;
    Millis delay;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(request);
      script = script_;
      delay = delay_;
    }
    if (work) work(samples, request);
    if (delay.count() > 0) clock_.sleep_for(delay);
    return script ? script(request) : Result<std::string>(std::string());
  }
  Result<std::vector<TranscriptSegment>> recognize_long(std::span<const float>,
                                                        const LongAudioJob&) const override {
    return std::vector<TranscriptSegment>{};
  }

  void answer(std::string text, Millis delay = 0ms) {
    std::lock_guard lock(mu_);
    script_ = [text](const ClipRequest&) { return Result<std::string>(text); };
    delay_ = delay;
  }
  void script(Script script) {
    std::lock_guard lock(mu_);
    script_ = std::move(script);
  }
  // Real work done on the samples before the scripted answer (a benchmark's recogniser).
  std::function<void(std::span<const float>, const ClipRequest&)> work;

  std::vector<ClipRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  EngineKind kind_;
  std::string id_;
  Clock& clock_;
  mutable std::mutex mu_;
  Script script_;
  Millis delay_{0};
  mutable std::vector<ClipRequest> requests_;
};

// The shared services of the dictation tests: the settings are the data store's, as in the
// program.
class StoreServices final : public ScriptedServices {
 public:
  StoreServices(Clock& clock, std::filesystem::path data_dir, Guarded<DataStore>& store)
      : ScriptedServices(clock, std::move(data_dir)), store_(store) {}
  Settings settings() override { return clone_settings(store_.lock()->settings); }
  void change_settings(const std::function<void(Settings&)>& change) override {
    change(store_.lock()->settings);
  }

 private:
  Guarded<DataStore>& store_;
};

class TestDictationHost final : public DictationHost {
 public:
  TestDictationHost() : DictationHost(services_) {
    services_.desktop = sim.platform();
    services_.spawner = [this](std::string_view name, std::function<void()> body) {
      threads_.spawn(name, std::move(body));
    };
    services_.timer = [this](std::chrono::nanoseconds delay, std::function<void()> fn) {
      ++timers_due_;  // counted until the callback has run, so the clock waits for it
      timers_.after(delay, [this, fn = std::move(fn)] {
        fn();
        --timers_due_;
      });
    };
    {
      auto store = store_.lock();
      store->data_dir = dir_.path();
      store->clock = &sim.clock;
    }
    sim.audio_capture.add_microphone("Mic", kMic16k);
    sim.app_windows.set_windows({{kEditor, "notes.txt - Editor", true, "gedit"},
                                 {kChat, "Chat", true, "telegram-desktop"},
                                 {kDesktop, "Desktop", true, "nautilus"},
                                 {kOwnWindow, "Morvane", true, "morvane"}});
    sim.app_windows.set_kind(kDesktop, WindowKind::Desktop);
    sim.app_windows.set_foreground(kEditor);
    sim.clipboard.user_copies("user clipboard");
    state_.injector = std::make_unique<TextInjector>(
        injection_desk(platform_, [this] { return sim.field.last_user_input(); }));
    whisper = std::make_shared<ScriptedEngine>(EngineKind::Whisper, "turbo", sim.clock);
  }
  ~TestDictationHost() override {
    // Pastes still under way finish on the fake clock before their threads are joined.
    run_until([this] { return threads_.running() == 0 && state_.injector->pending_threads() == 0; },
              60s);
    timers_.stop();
    threads_.join_all(std::chrono::hours(1));
    state_.injector.reset();
    wait_for_history_writes(*store_.lock());
  }

  // Dictations type through `keyboard` instead of the simulated one (null: nothing can type).
  void use_keyboard(KeyboardInput* keyboard) {
    platform_.keyboard = keyboard;
    state_.injector = std::make_unique<TextInjector>(
        injection_desk(platform_, [this] { return sim.field.last_user_input(); }));
  }

  // One dictation whose recognised text is `said`, delivered; false when it did not settle.
  bool dictate(const std::string& said) {
    whisper->answer(said);
    if (!start_dictation(*this, false)) return false;
    speak(speech_clip(1.0));
    advance(2s);
    stop_dictation(*this);
    return settle();
  }

  // Scripted surroundings.
  sim::SimPlatform sim;
  std::shared_ptr<ScriptedEngine> whisper, gigaam;
  std::atomic<bool> loading{false}, downloading{false}, openai_key{false};
  std::function<Result<std::string>()> cloud;
  std::function<ModeOutcome(std::string_view)> mode = [](std::string_view text) {
    return ModeOutcome{std::string(text), std::nullopt};
  };
  std::atomic<bool> ai{true};
  std::function<Result<std::string>(std::string_view, std::string_view)> translator;
  std::function<Result<std::string>(std::string_view, std::string_view)> rewriter;
  Millis ai_delay{0};

  // What the controller did.
  struct Log {
    std::vector<std::string> notices, working, sounds, events;
    int hides = 0, main_window = 0, recordings_shown = 0, processing_shown = 0, warm_ups = 0;
  };
  Log log() {
    Log log;
    {
      std::lock_guard lock(mu_);
      log = log_;
    }
    log.notices = services_.notices();
    for (const RecordedSound& sound : services_.sounds()) log.sounds.push_back(sound_name(sound));
    for (const RecordedEvent& e : services_.events()) log.events.push_back(e.name);
    return log;
  }

  DictationState& state() override { return state_; }
  Guarded<DataStore>& store() override { return store_; }
  std::shared_ptr<DictationHost> share() override {
    return std::shared_ptr<DictationHost>(this, [](DictationHost*) {});
  }
  void show_working(std::string_view text) override { record(&Log::working, std::string(text)); }
  void hide_indicator() override { bump(&Log::hides); }
  void show_main_window() override { bump(&Log::main_window); }
  void show_recording() override { bump(&Log::recordings_shown); }
  void start_level_meter() override {}
  void show_processing() override { bump(&Log::processing_shown); }

  SpeechReadiness speech_readiness() override {
    return {whisper || gigaam, loading.load(), downloading.load()};
  }
  void set_dictation_active(bool active) override { dictation_active = active; }
  std::optional<SteadyTime> last_engine_use() override { return last_use_.get(); }
  void set_last_engine_use(SteadyTime when) override { last_use_.set(when); }
  EngineRef engine_for_language(std::string_view language) override {
    if (language == "ru" && gigaam && (services_.settings().gigaam || !whisper)) return gigaam;
    return whisper;
  }
  EngineRef whisper_engine() override { return whisper; }
  EngineRef gigaam_engine() override { return gigaam; }
  EngineRef wait_for_model() override {
    SteadyTime started = sim.clock.now();
    while (loading && sim.clock.now() - started < 60s) sim.clock.sleep_for(100ms);
    return whisper;
  }
  void start_warm_up(EngineRef) override { bump(&Log::warm_ups); }
  Result<std::string> recognize_clip(const Engine& engine, std::span<const float> samples,
                                     std::string_view language, std::string_view hint,
                                     bool full_window) override {
    return engine.recognize_clip(samples, {std::string(language), std::string(hint), full_window});
  }
  std::string recognition_hint(const Settings&, const std::vector<Replacement>&,
                               std::string_view language) override {
    return "hint:" + std::string(language);
  }
  bool cloud_stt_key_stored() override { return openai_key; }
  Result<std::string> cloud_transcribe(std::span<const float>, std::string_view, std::string_view,
                                       const Settings&) override {
    return cloud ? cloud() : err("no cloud");
  }
  std::string compute_device_label() override { return "CPU"; }
  std::string gpu_load_text() override { return "?"; }

  ModeOutcome apply_dictation_mode(std::string_view text, const Settings&,
                                   const std::vector<Snippet>&, bool prompt_once) override {
    prompt_seen = prompt_once;
    spend_ai_time();
    return mode(text);
  }
  bool ai_available(const Settings&, DictationAiTask) override { return ai; }
  Result<std::string> rewrite(std::string_view text, std::string_view instruction,
                              const Settings&) override {
    spend_ai_time();
    return rewriter ? rewriter(text, instruction) : err("no rewriter");
  }
  Result<std::string> translate(const Settings&, std::string_view text,
                                std::string_view language) override {
    spend_ai_time();
    return translator ? translator(text, language) : err("no translator");
  }
  std::string selection_target_language(std::string_view, const Settings& s) override {
    return s.translate_to;
  }

  std::atomic<bool> dictation_active{false};
  std::atomic<bool> prompt_seen{false};

  // --- Driving the fake clock.

  // Threads of the controller and of the injector that should be waiting on the clock when the
  // clock may move.
  int expected_waiters() {
    return static_cast<int>(threads_.running()) + (timers_due_ > 0 ? 1 : 0) +
           state_.injector->pending_threads() + extra_waiters;
  }
  // Moves the clock from deadline to deadline, each step only once every thread waits on it,
  // until `done` holds or `limit` of fake time has passed.
  bool run_until(const std::function<bool()>& done, std::chrono::nanoseconds limit = 200s) {
    SteadyTime end = sim.clock.now() + std::chrono::duration_cast<SteadyTime::duration>(limit);
    auto real_end = std::chrono::steady_clock::now() + kBusyMachineDeadline;
    while (true) {
      // Counted before `done` is asked: work that ends in between is then still waited for.
      int expected = expected_waiters();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > real_end) return false;
      if (sim.clock.waiting() < expected) {
        std::this_thread::yield();
        continue;
      }
      if (sim.clock.now() >= end) return done();
      if (sim.clock.advance_to_next_deadline(end)) continue;
      if (expected == 0) {
        sim.clock.advance(end - sim.clock.now());  // nothing waits: time just passes
      } else {
        std::this_thread::yield();
      }
    }
  }
  // Until the dictation is idle and no thread of it runs.
  bool settle(std::chrono::nanoseconds limit = 200s) {
    return run_until(
        [this] {
          return state_.dictation_phase() == DictationPhase::Idle && threads_.running() == 0;
        },
        limit);
  }
  // Moves the clock by exactly `d`, stepping through every deadline on the way.
  void advance(std::chrono::nanoseconds d) {
    SteadyTime end = sim.clock.now() + std::chrono::duration_cast<SteadyTime::duration>(d);
    run_until([&] { return sim.clock.now() >= end; }, d);
    if (sim.clock.now() < end) sim.clock.advance(end - sim.clock.now());
  }
  int extra_waiters = 0;

  // --- Audio.

  // `voiced` seconds of a loud tone between quiet stretches of `quiet` seconds each.
  static std::vector<float> speech_clip(double voiced, double quiet = 0.5) {
    std::vector<float> out;
    auto add = [&](double seconds, float amplitude) {
      size_t n = static_cast<size_t>(seconds * 16000);
      for (size_t i = 0; i < n; ++i) {
        float noise = (static_cast<float>((i * 7919) % 101) / 101.0f - 0.5f) * 0.001f;
        out.push_back(amplitude * std::sin(float(i) * 0.0785f) + noise);
      }
    };
    add(quiet, 0.0f);
    add(voiced, 0.3f);
    add(quiet, 0.0f);
    return out;
  }
  void speak(const std::vector<float>& samples) {
    sim.audio_capture.feed("Mic", std::span<const float>(samples));
  }

  Settings& live_settings_unlocked() { return store_.lock()->settings; }
  void set(const std::function<void(Settings&)>& change) { services_.change_settings(change); }
  std::vector<Entry> history() { return store_.lock()->history; }

 private:
  void record(std::vector<std::string> Log::*list, std::string text) {
    std::lock_guard lock(mu_);
    (log_.*list).push_back(std::move(text));
  }
  void bump(int Log::*count) {
    std::lock_guard lock(mu_);
    ++(log_.*count);
  }
  static std::string sound_name(const RecordedSound& sound) {
    if (sound.file == kSpeechOnSound) return "start";
    if (sound.file == kSpeechOffSound) return "stop";
    if (sound.file == kSpeechMisrecognitionSound) return "misrecognition";
    return sound.file;
  }
  void spend_ai_time() {
    if (ai_delay.count() > 0) sim.clock.sleep_for(ai_delay);
  }

  TempDir dir_;
  DictationState state_;
  Guarded<DataStore> store_;
  StoreServices services_{sim.clock, dir_.path(), store_};
  Platform& platform_ = services_.desktop;  // the simulated desktop, or the keyboard a test gives
  Guarded<std::optional<SteadyTime>> last_use_;
  std::mutex mu_;
  Log log_;
  std::atomic<int> timers_due_{0};
  ThreadGroup threads_{sim.clock};
  TimerService timers_{sim.clock};
};

}  // namespace morvane::test
