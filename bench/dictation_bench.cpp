// Key release to delivered text for a 5 s and a 20 s dictation in the simulated desktop, split
// into its stages: stopping and conditioning the clip, recognition (whisper with tiny's
// dimensions and random weights, whose text is replaced by a fixed one of a realistic length),
// the text chain with the mode step, and the paste. Prints each stage in milliseconds and the
// ratio of the whole to recognition alone. The simulated desktop's clock skips every wait, so
// the figures leave out the fixed pause before the paste key, the modifier polling, the
// accessibility read and the X round trips: dictation_desktop measures the real desktop's road.
// Exits with 1 and the reason when a dictation does not start or its text does not arrive.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dictation/controller.h"
#include "dictation/dictation_harness.h"  // tests/
#include "dictation/stop.h"
#include "speech/whisper_engine.h"

namespace morvane {
namespace {

using Real = std::chrono::steady_clock;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "dictation_bench: %s\n", why);
  std::exit(1);
}

double ms(Real::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_ReleaseToDelivered(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  Result<EngineRef> whisper = load_whisper_model(MORVANE_TINY_WHISPER, "tiny");
  if (!whisper) fail(whisper.error().c_str());
  // Nine characters per second of speech: enough for no retry.
  std::string words;
  for (int i = 0; i < static_cast<int>(seconds); ++i) words += "проверка ";
  const std::string said = "Это " + words + "конец";
  test::TestDictationHost host;
  Real::time_point recognition_started, recognition_ended;
  host.whisper->answer(said);
  host.whisper->work = [&, real = *whisper](std::span<const float> samples,
                                            const ClipRequest& request) {
    recognition_started = Real::now();
    (void)real->recognize_clip(samples, request);
    recognition_ended = Real::now();
  };
  std::vector<float> clip = test::TestDictationHost::speech_clip(seconds);
  Real::time_point mode_done;
  host.mode = [&](std::string_view text) {
    mode_done = Real::now();
    return ModeOutcome{std::string(text), std::nullopt};
  };
  auto record = [&] {
    host.sim.field.set_text("");
    if (!start_dictation(host, false)) return false;
    host.speak(clip);
    host.advance(std::chrono::seconds(static_cast<int>(seconds) + 1));
    return true;
  };
  // One untimed dictation first: the text chain loads its word lists once per process.
  if (!record()) fail("the dictation did not start");
  stop_dictation(host);
  host.settle();
  double stop = 0, recognition = 0, chain = 0, delivery = 0, whole = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!record()) fail("the dictation did not start");
    state.ResumeTiming();
    Real::time_point released = Real::now();
    stop_dictation(host);
    Real::time_point stopped = Real::now();
    Real::time_point shown;
    const bool delivered = host.run_until([&] {
      if (host.sim.field.text().empty()) return false;
      shown = Real::now();
      return true;
    });
    if (!delivered) fail("no text was delivered in time");
    state.PauseTiming();
    host.settle();
    state.ResumeTiming();
    stop += ms(stopped - released);
    recognition += ms(recognition_ended - recognition_started);
    chain += ms(mode_done - recognition_ended);
    delivery += ms(shown - mode_done);
    whole += ms(shown - released);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["stop_ms"] = stop / n;
  state.counters["recognition_ms"] = recognition / n;
  state.counters["chain_mode_ms"] = chain / n;
  state.counters["delivery_ms"] = delivery / n;
  state.counters["all_but_recognition_ms"] = (whole - recognition) / n;
  state.counters["whole_to_recognition"] = whole / recognition;
  state.SetLabel("simulated desktop: no paste pause, modifier polling, accessibility read or X");
}
BENCHMARK(BM_ReleaseToDelivered)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace morvane
