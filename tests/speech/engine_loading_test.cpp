// Loading the engines into their slots: missing files, overlapping loads (the model chosen last
// wins whatever the finishing order), GigaAM switched off while it loads, the warm-up signal.
#include "speech/engine_loading.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "speech/catalog.h"
#include "support/eventually.h"
#include "support/fake_engine.h"
#include "support/scripted_services.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/log.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::ScriptedServices;
using test::TempDir;
using test::write_file;

// Loads that wait until the test lets them finish, recording what they were asked for.
class Gates {
 public:
  // The name stays in the set, so a load that arrives after the gate was opened passes as well.
  // All waiters are woken because loads of different names share one condition variable.
  void open(const std::string& name) {
    std::lock_guard lock(mu_);
    open_.insert(name);
    cv_.notify_all();
  }
  // Wakes nobody: closing a gate cannot let a waiting load go on, and loads that have already
  // passed are not affected.
  void close_all() {
    std::lock_guard lock(mu_);
    open_.clear();
  }
  // Blocks the load thread that calls it. A test that starts a load must open its gate at some
  // point, or join_all waits forever.
  void pass(const std::string& name) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_.contains(name); });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<std::string> open_;
};

// Recognises nothing and notes how it was called. The interface is const, so the notes are
// mutable. The language is a plain string, not an atomic, so it may be read only once the thread
// that warms up the engine has been joined.
class CountingEngine final : public Engine {
 public:
  CountingEngine(EngineKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}
  EngineKind kind() const override { return kind_; }
  std::string_view model_id() const override { return id_; }
  Result<std::string> recognize_clip(std::span<const float> samples,
                                     const ClipRequest& request) const override {
    ++clips;
    // On Linux each thread has its own nice value, and passing a thread id here reads that of the
    // calling thread.
    clip_nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    last_clip_size = samples.size();
    last_language = request.language;
    return std::string();
  }
  Result<std::vector<TranscriptSegment>> recognize_long(std::span<const float>,
                                                        const LongAudioJob&) const override {
    return std::vector<TranscriptSegment>{};
  }
  mutable std::atomic<int> clips{0};
  mutable std::atomic<int> clip_nice{0};  // the nice value of the thread of the last clip
  mutable std::atomic<size_t> last_clip_size{0};
  mutable std::string last_language;

 private:
  EngineKind kind_;
  std::string id_;
};

class TestHost : public SpeechHost {
 public:
  // services_ is not yet constructed when the base receives the reference to it, so the setting is
  // written in the body, where it is.
  TestHost() : SpeechHost(services_) { services_.live_settings.speech_model = "turbo"; }
  SpeechState& speech_state() override { return state_; }
  void whisper_engine_ready() override { ++ready_calls; }
  // The Forward object passes everything back to this host, so work on a load thread reaches the
  // same state and counters. This host must therefore outlive the threads.
  std::unique_ptr<SpeechHost> for_thread() override { return std::make_unique<Forward>(*this); }

  // The shared services and what they recorded.
  ScriptedServices& shared() { return services_; }

  std::atomic<int> ready_calls{0};
  std::atomic<int> whisper_loads{0};
  std::atomic<int> gigaam_loads{0};
  Gates gates;
  std::vector<fs::path> whisper_paths;

 protected:
  // A host for another thread: the same test host.
  class Forward final : public SpeechHost {
   public:
    explicit Forward(TestHost& h) : SpeechHost(h.services()), h_(h) {}
    SpeechState& speech_state() override { return h_.speech_state(); }
    void whisper_engine_ready() override { h_.whisper_engine_ready(); }
    std::unique_ptr<SpeechHost> for_thread() override { return h_.for_thread(); }

   private:
    TestHost& h_;
  };

  // The order matters: services_ is built from the clock and the folder, so both must be declared
  // before it.
  TempDir dir_;
  FakeClock clock_;
  ScriptedServices services_{clock_, dir_.path()};
  SpeechState state_;
};

// Gives each test a host whose loaders are fakes that stop at a gate named after the model. A test
// usually writes the model file, chooses the id, opens the gate, calls the reload and joins the
// threads before it looks at the slot.
class EngineLoading : public ::testing::Test {
 protected:
  LogRing log_;
  void SetUp() override {
    host_.speech_state().loaders = {
        [this](const fs::path& path, std::string_view id) -> Result<EngineRef> {
          // Counted before the gate, so a load that is being held back already shows.
          ++host_.whisper_loads;
          {
            // Overlapping loads run on separate threads. The lock ends before the gate, or a load
            // held there would keep the other one from recording its path.
            std::lock_guard lock(paths_mu_);
            host_.whisper_paths.push_back(path);
          }
          host_.gates.pass(std::string(id));
          if (id == "broken") return err("Не удалось загрузить модель распознавания");
          return EngineRef(std::make_shared<CountingEngine>(EngineKind::Whisper, std::string(id)));
        },
        [this](const fs::path&) -> Result<EngineRef> {
          ++host_.gigaam_loads;
          host_.gates.pass("gigaam");
          return EngineRef(std::make_shared<CountingEngine>(EngineKind::GigaAm, ""));
        }};
  }
  // The load threads use host_ and paths_mu_, so they must end before the fixture's members are
  // destroyed.
  void TearDown() override { host_.speech_state().threads.join_all(); }

  void add_model_file(std::string_view id) {
    write_file(whisper_model_path(host_.services().data_dir(), id), "model");
  }
  void choose(const std::string& id) {
    host_.services().change_settings([&](Settings& s) { s.speech_model = id; });
  }
  std::string slot_id() {
    EngineRef e = host_.speech_state().whisper_engine.get();
    return e ? std::string(e->model_id()) : "<empty>";
  }
  // Waits (for real) until `done` holds.
  static void eventually(const std::function<bool()>& done) {
    ASSERT_TRUE(test::eventually(done, test::kBusyMachineDeadline, std::chrono::milliseconds(1)));
  }

  TestHost host_;
  std::mutex paths_mu_;
};

// The slot starts filled, so that emptying it can be seen. The slot and the broadcast are checked
// before the join because the call itself does this work; the join then shows that no load was
// started.
TEST_F(EngineLoading, MissingWhisperFileEmptiesTheSlotWithoutLoading) {
  host_.speech_state().whisper_engine.set(test::fake_engine(EngineKind::Whisper, "turbo"));
  reload_whisper_engine(host_);
  EXPECT_EQ(slot_id(), "<empty>");
  EXPECT_EQ(host_.shared().broadcasts, 1);
  EXPECT_FALSE(host_.speech_state().model_loading);
  host_.speech_state().threads.join_all();
  EXPECT_EQ(host_.whisper_loads, 0);
}

TEST_F(EngineLoading, LoadWarmsUpStoresAndKeepsAnUnknownIdOnTheTurboFile) {
  add_model_file("turbo");
  choose("mystery");
  // The gate carries the id that was asked for, although the file loaded is turbo's.
  host_.gates.open("mystery");
  reload_whisper_engine(host_);
  host_.speech_state().threads.join_all();
  EXPECT_EQ(slot_id(), "mystery");
  ASSERT_EQ(host_.whisper_paths.size(), 1u);
  EXPECT_EQ(host_.whisper_paths[0].filename(), "ggml-large-v3-turbo-q5_0.bin");
  auto engine =
      std::dynamic_pointer_cast<const CountingEngine>(host_.speech_state().whisper_engine.get());
  EXPECT_EQ(engine->clips, 1);  // the warm-up
  EXPECT_EQ(engine->last_clip_size, kWarmUpSamples);
  EXPECT_EQ(engine->last_language, "ru");
  EXPECT_FALSE(host_.speech_state().model_loading);
  EXPECT_TRUE(host_.speech_state().last_engine_use.get().has_value());
  EXPECT_EQ(host_.ready_calls, 1);
  EXPECT_EQ(host_.shared().broadcasts, 1);
  // The time is 0.0 s because nothing moves the fake clock during the load.
  EXPECT_TRUE(log_.snapshot().back().ends_with("model mystery ready, warm-up 0.0 s"));
}

TEST_F(EngineLoading, OverlappingLoadsLeaveTheModelChosenLastWhateverTheFinishingOrder) {
  add_model_file("turbo");
  add_model_file("small");
  for (bool older_finishes_last : {true, false}) {
    SCOPED_TRACE(older_finishes_last);
    host_.speech_state().whisper_engine.set(nullptr);
    // Gates left open by the first round would let both loads of the second one straight through,
    // and the finishing order would no longer be set by the test.
    host_.gates.close_all();
    choose("turbo");
    reload_whisper_engine(host_);
    choose("small");
    reload_whisper_engine(host_);
    EXPECT_TRUE(host_.speech_state().model_loading);
    const std::string first = older_finishes_last ? "small" : "turbo";
    const std::string second = older_finishes_last ? "turbo" : "small";
    host_.gates.open(first);
    // This is the state's own count of loads in flight, not the host's counter of loads started.
    // It falls from 2 to 1 when the first load ends.
    eventually([&] { return *host_.speech_state().whisper_loads.lock() == 1; });
    EXPECT_TRUE(host_.speech_state().model_loading);  // the other load is still in flight
    host_.gates.open(second);
    host_.speech_state().threads.join_all();
    // In the first round turbo finishes after small and must not replace it; in the second, small
    // finishes last and takes the slot.
    EXPECT_EQ(slot_id(), "small");
    EXPECT_FALSE(host_.speech_state().model_loading);
  }
}

TEST_F(EngineLoading, FailedLoadKeepsThePreviousEngine) {
  add_model_file("turbo");
  host_.speech_state().whisper_engine.set(test::fake_engine(EngineKind::Whisper, "turbo"));
  choose("broken");
  host_.gates.open("broken");
  reload_whisper_engine(host_);
  host_.speech_state().threads.join_all();
  EXPECT_EQ(slot_id(), "turbo");
  EXPECT_FALSE(host_.speech_state().model_loading);
  EXPECT_TRUE(log_.snapshot().back().ends_with(
      "model load error: Не удалось загрузить модель распознавания"));
}

// Loading and warming up a model, at start or after idle, yield the processors to the pages:
// their threads run below the priority of the thread that asked for them, which keeps its own.
TEST_F(EngineLoading, LoadsAndWarmUpsRunAtALowerPriority) {
  // A higher nice value means a lower priority. The checks compare with this thread's own value
  // because the tests may themselves be started at any priority.
  const int own = getpriority(PRIO_PROCESS, id_t(gettid()));
  add_model_file("turbo");
  host_.gates.open("turbo");
  reload_whisper_engine(host_);
  host_.speech_state().threads.join_all();
  auto loaded =
      std::dynamic_pointer_cast<const CountingEngine>(host_.speech_state().whisper_engine.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_GT(loaded->clip_nice.load(), own);

  auto idle = std::make_shared<CountingEngine>(EngineKind::Whisper, "turbo");
  start_idle_warm_up(host_.speech_state(), host_.services().clock(), idle);
  host_.speech_state().threads.join_all();
  EXPECT_EQ(idle->clips.load(), 1);
  EXPECT_GT(idle->clip_nice.load(), own);
  EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), own);
}

TEST_F(EngineLoading, GigaAmLoadsOnceAndASwitchOffWhileLoadingIsNotUndone) {
  write_file(host_.services().data_dir() / "GigaAM" / "v3_e2e_ctc.int8.onnx", "model");
  write_file(host_.services().data_dir() / "GigaAM" / "v3_e2e_ctc_vocab.txt", "vocab");
  host_.services().change_settings([](Settings& s) { s.gigaam = true; });

  reload_gigaam_engine(host_);  // starts a load that waits
  host_.services().change_settings([](Settings& s) { s.gigaam = false; });
  reload_gigaam_engine(host_);  // empties the slot
  // Opened only after the switch-off, so the load finishes with the setting already off and its
  // engine must be dropped. The gate stays open for the next load.
  host_.gates.open("gigaam");
  host_.speech_state().threads.join_all();
  EXPECT_EQ(host_.speech_state().gigaam_engine.get(), nullptr);

  host_.services().change_settings([](Settings& s) { s.gigaam = true; });
  reload_gigaam_engine(host_);
  host_.speech_state().threads.join_all();
  ASSERT_NE(host_.speech_state().gigaam_engine.get(), nullptr);
  EXPECT_TRUE(log_.snapshot().back().ends_with("model gigaam ready in 0.0 s"));
  const int broadcasts = host_.shared().broadcasts;
  reload_gigaam_engine(host_);  // already loaded: nothing at all
  host_.speech_state().threads.join_all();
  // The two are the dropped load and the one after switching on again; the last reload adds none.
  EXPECT_EQ(host_.gigaam_loads, 2);
  EXPECT_EQ(host_.shared().broadcasts, broadcasts);
}

// The noise comes from a fixed seed, so each call gives the same 32000 samples, two seconds at 16
// kHz.
TEST(WarmUpSignal, TwoSecondsOfFaintNoiseAlwaysTheSame) {
  const std::vector<float> a = warm_up_samples();
  ASSERT_EQ(a.size(), 32000u);
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float s) { return s >= -0.02f && s <= 0.02f; }));
  EXPECT_EQ(a, warm_up_samples());
  // First value: xorshift32 of 625341585, scaled to [-0.02, 0.02].
  uint32_t x = 625341585u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  // The factor 2^-32 brings x into 0 to 1, and the rest spreads it over -0.02 to 0.02: a middle
  // value of 2^31 would give 0. The comparison is exact, so the generator has to round the same
  // way.
  EXPECT_EQ(a[0], (float(x) * 0x1p-32f * 2.0f - 1.0f) * 0.02f);
  // The bounds above would also accept silence; this peak shows that the noise fills most of its
  // range.
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 0.015f);
}

}  // namespace
}  // namespace morvane
