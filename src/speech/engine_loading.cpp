/*
 * Keeps the whisper and GigaAM slots in step with the settings. The reload functions decide on the
 * caller's thread and leave the slow part to a spawned one, which loads the engine, warms it up,
 * puts it in its slot and broadcasts the state. An outdated load is recognised by the model id for
 * whisper and by a generation number for GigaAM. Whisper loads are also counted, so each
 * begin_whisper_load needs its end_whisper_load.
 */
#include "speech/engine_loading.h"

#include <chrono>
#include <system_error>

#include "speech/catalog.h"
#include "speech/clip_recognition.h"
#include "speech/engine_text.h"
#include "speech/gigaam_engine.h"
#include "speech/whisper_engine.h"
#include "util/clock.h"
#include "util/log.h"
#include "util/thread_priority.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWarmUpSeed = 625341585;
constexpr float kWarmUpLevel = 0.02f;

double seconds_since(const Clock& clock, SteadyTime t0) {
  return std::chrono::duration<double>(clock.now() - t0).count();
}

// The run itself is the purpose, so its text is dropped, and so is an error.
void warm_up(const Engine& engine) {
  (void)transcribe_clip(engine, warm_up_samples(), "ru", "");
}

void begin_whisper_load(SpeechState& state) {
  auto loads = state.whisper_loads.lock();
  // Counter and flag change under one lock. With two loads the count goes 1, 2, 1, 0, and only the
  // step to 0 clears the flag, so the first load to end does not hide the second.
  ++*loads;
  state.model_loading = true;
}

void end_whisper_load(SpeechState& state) {
  auto loads = state.whisper_loads.lock();
  if (--*loads == 0) state.model_loading = false;
}

}  // namespace

EngineLoaders real_engine_loaders() {
  return {load_whisper_model, [](const fs::path& data_dir) {
            GigaAmEngineParams params = gigaam_engine_default_params();
            params.data_dir = data_dir;
            return load_gigaam_engine(params);
          }};
}

void reload_whisper_engine(SpeechHost& host) {
  const std::string id = host.services().settings().speech_model;
  const fs::path path = whisper_model_path(host.services().data_dir(), id);
  SpeechState& state = host.speech_state();
  std::error_code ec;
  // With an error code exists() does not throw; a path that cannot be examined counts as missing
  // and empties the slot.
  if (!fs::exists(path, ec)) {
    state.whisper_engine.set(nullptr);
    host.services().broadcast_state();
    return;
  }
  // Counted before the thread starts, so the state already shows a load when this call returns.
  begin_whisper_load(state);
  // The thread has its own hold on the host and its own copies of the path and the id, and refers
  // to nothing on the caller's stack.
  state.threads.spawn([thread_host = std::shared_ptr<SpeechHost>(host.for_thread()), path, id] {
    // Loading and the warm-up may take seconds of every processor: the pages come first.
    lower_this_thread_priority();
    load_and_warm_whisper(*thread_host, path, id);
  });
}

void reload_gigaam_engine(SpeechHost& host) {
  SpeechState& state = host.speech_state();
  if (host.services().settings().gigaam && gigaam_files_present(host.services().data_dir())) {
    uint64_t generation = 0;
    {
      auto slot = state.gigaam_engine.lock();
      if (*slot) return;
      // Read under the slot's lock, which empty_gigaam_slot also holds when it raises the number,
      // so the value belongs to the empty slot just seen.
      generation = state.gigaam_generation.load();
    }
    state.threads.spawn([thread_host = std::shared_ptr<SpeechHost>(host.for_thread()), generation] {
      load_and_warm_gigaam(*thread_host, generation);
    });
    return;
  }
  empty_gigaam_slot(state);
  host.services().broadcast_state();
}

void empty_gigaam_slot(SpeechState& state) {
  EngineRef old;
  {
    auto slot = state.gigaam_engine.lock();
    // Raised even when the slot is already empty: a load still running then finds a different
    // number and does not fill the slot.
    ++state.gigaam_generation;
    old = std::move(*slot);
  }
  // The old engine is let go outside the lock; a recognition holding it finishes first.
}

void load_and_warm_whisper(SpeechHost& host, const fs::path& path, const std::string& id) {
  SpeechState& state = host.speech_state();
  Result<EngineRef> engine = state.loaders.whisper(path, id);
  if (!engine) {
    log_line("model load error: " + engine.error());
  } else {
    const SteadyTime t0 = host.services().clock().now();
    warm_up(**engine);
    log_line("model " + id + " ready, warm-up " +
             fixed_decimals(seconds_since(host.services().clock(), t0), 1) + " s");
    // A slower load of a model chosen earlier never replaces the one chosen since.
    if (host.services().settings().speech_model == id) {
      // The previous engine moves into `old` and is let go only at the end of this block, after
      // the new one has been announced.
      EngineRef old = state.whisper_engine.exchange(std::move(*engine));
      state.last_engine_use.set(host.services().clock().now());
      host.whisper_engine_ready();
    }
  }
  // Reached after success, failure and an outdated load alike, and balances the count that
  // reload_whisper_engine made before starting the thread.
  end_whisper_load(state);
  host.services().broadcast_state();
}

void load_and_warm_gigaam(SpeechHost& host, uint64_t generation) {
  SpeechState& state = host.speech_state();
  // Taken before the load, so this time covers loading and warm-up, whereas the whisper figure
  // covers the warm-up alone.
  const SteadyTime t0 = host.services().clock().now();
  Result<EngineRef> engine = state.loaders.gigaam(host.services().data_dir());
  if (!engine) {
    log_line("gigaam load error: " + engine.error());
  } else {
    warm_up(**engine);
    log_line("model gigaam ready in " +
             fixed_decimals(seconds_since(host.services().clock(), t0), 1) + " s");
    // A switch-off or a delete while the model loaded is not undone here.
    auto slot = state.gigaam_engine.lock();
    if (state.gigaam_generation.load() == generation) *slot = std::move(*engine);
  }
  host.services().broadcast_state();
}

std::vector<float> warm_up_samples() {
  std::vector<float> samples(kWarmUpSamples);
  uint32_t x = kWarmUpSeed;
  for (float& s : samples) {
    // Xorshift never leaves 0 once there, so the seed must not be 0.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Maps the 32 bits to 0..1, then to -1..1, then to the faint level: 0x40000000 gives 0.25,
    // then -0.5, then -0.01.
    s = (float(x) * 0x1p-32f * 2.0f - 1.0f) * kWarmUpLevel;
  }
  return samples;
}

void start_idle_warm_up(SpeechState& state, Clock& clock, EngineRef engine) {
  // The clock is held by reference and must outlive the thread; the engine is held by the thread's
  // own reference.
  state.threads.spawn([&clock, engine = std::move(engine)] {
    lower_this_thread_priority();
    const SteadyTime t0 = clock.now();
    warm_up(*engine);
    log_line("warm-up after idle: " + fixed_decimals(seconds_since(clock, t0), 1) + " s");
  });
}

}  // namespace morvane
