#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/sim/child_process.h"
#include "platform/sim/page_windows.h"
#include "platform/sim/updater_install.h"
#include "support/loopback_server.h"
#include "support/scripted_services.h"
#include "update/minisign.h"
#include "update/minisign_keys.h"
#include "update/update.h"
#include "util/log.h"
#include "web/app_context.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;

using test::LoopbackServer;

// The update feed and its package, with counters of the requests they answered.
struct FeedServer {
  // The handlers hold it while they read the answer fields, as do publish_raw() and set_status()
  // while they write them. The request counters are atomic and can be read without it.
  std::mutex mu;
  int feed_status = 200;
  std::string feed_body;
  int package_status = 200;
  std::string package;
  std::function<void()> before_package;  // runs on the server thread before the package is sent
  std::atomic<int> feed_requests{0}, package_requests{0};
  std::string feed_accept, package_accept;

  httplib::Server server;
  // Declared last so that it is destroyed first, before the server it was given and the fields the
  // handlers use.
  std::unique_ptr<LoopbackServer> loop;

  FeedServer() {
    server.Get("/windows/latest.json", [this](const httplib::Request& req, httplib::Response& res) {
      ++feed_requests;
      std::lock_guard lock(mu);
      feed_accept = req.get_header_value("Accept");
      res.status = feed_status;
      // 204 means "no content", so it is the one status sent without a body.
      if (feed_status != 204) res.set_content(feed_body, "application/json");
    });
    server.Get("/pkg/morvane_amd64.deb",
               [this](const httplib::Request& req, httplib::Response& res) {
                 ++package_requests;
                 // The hook is copied under the lock but run outside it, because it may block
                 // until the test lets it go. Holding `mu` that long would also stall the feed
                 // handler and publish().
                 std::function<void()> hook;
                 {
                   std::lock_guard lock(mu);
                   package_accept = req.get_header_value("Accept");
                   hook = before_package;
                 }
                 if (hook) hook();
                 std::lock_guard lock(mu);
                 res.status = package_status;
                 res.set_content(package, "application/octet-stream");
               });
    loop = std::make_unique<LoopbackServer>(server);
  }
  std::string url(const std::string& path) const { return loop->url(path); }
  std::string feed_url() const { return url("/windows/latest.json"); }
  std::string package_url() const { return url("/pkg/morvane_amd64.deb"); }
};

// Records what the cycle does to the program; starts threads that the test joins.
class FakeHost final : public UpdateHost {
 public:
  // services_ is a member and is built after the base class, so the base may keep this reference
  // but must not call through it yet.
  FakeHost() : UpdateHost(services_) {}
  // Destroying a std::thread that is still joinable ends the whole process, so none may be left in
  // threads_.
  ~FakeHost() override { join_all(); }

  // Atomic, because the test changes them while offer threads are reading them.
  std::atomic<bool> idle{true};
  std::atomic<bool> recording{false};
  bool dictation_idle() override { return idle; }
  bool meeting_recording() override { return recording; }
  void change_settings(const std::function<void(Settings&)>& change) {
    services_.change_settings(change);
  }
  int snapshots() const { return services_.snapshots; }
  void show_main_window() override { add("show main"); }
  void add_tray_restart_item() override { add("tray restart"); }
  void set_tray_tooltip(const std::string& text) override { add("tooltip " + text); }
  void wait_for_idle_before_quit() override { add("wait idle"); }
  void stop_llm_server() override { add("stop llm"); }
  // Only records the call and returns, unlike a real exit, so the test can look at what came
  // before it. The hook runs before the event is added.
  void exit_program(int code) override {
    if (before_exit) before_exit();
    add("exit " + std::to_string(code));
  }
  std::function<void()> before_exit;  // set before any thread starts
  // A new thread may start before emplace_back returns. If its body calls add() or spawn_thread(),
  // it waits there for this lock.
  void spawn_thread(std::function<void()> body) {
    std::lock_guard lock(mu_);
    threads_.emplace_back(std::move(body));
  }

  // Joins every thread started so far, and the ones they start.
  void join_all() {
    // Each thread is taken out under the lock but joined outside it, because it may still need mu_
    // to record an event or start another thread. Whatever it started is in the deque before its
    // join returns, so an empty deque means that all of them have ended.
    while (true) {
      std::thread t;
      {
        std::lock_guard lock(mu_);
        if (threads_.empty()) return;
        t = std::move(threads_.front());
        threads_.pop_front();
      }
      t.join();
    }
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  int count(const std::string& event) const {
    auto all = events();
    return static_cast<int>(std::count(all.begin(), all.end(), event));
  }

 private:
  // The shared services: settings copies counted, state broadcasts, notices and sounds in the
  // host's sequence of calls, threads started by the host.
  class Services final : public test::ScriptedServices {
   public:
    // host.clock_ is declared above services_ in FakeHost and therefore already exists here. It is
    // separate from the clock of the test fixture.
    explicit Services(FakeHost& host) : test::ScriptedServices(host.clock_), host_(host) {}
    Settings settings() override {
      // The loop test uses this count to see that the loop has woken up, since the loop reads the
      // settings after each sleep.
      ++snapshots;
      return test::ScriptedServices::settings();
    }
    void broadcast_state() override { host_.add("state"); }
    void show_notice(const std::string& text) override { host_.add("notice " + text); }
    void play_sound(std::string_view file, float volume) override {
      // std::to_string prints six decimals, so a volume of 0.36 is recorded as "0.360000", the
      // form the tests look for.
      host_.add("sound " + std::string(file) + " " + std::to_string(volume));
    }
    void spawn(std::string_view, std::function<void()> body) override {
      host_.spawn_thread(std::move(body));
    }
    std::atomic<int> snapshots{0};

   private:
    FakeHost& host_;
  };

  void add(std::string event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
  }
  // Mutable so that the const readers can lock it too.
  mutable std::mutex mu_;
  std::vector<std::string> events_;
  std::deque<std::thread> threads_;
  FakeClock clock_;
  Services services_{*this};
};

// Passes requests to the real client and keeps a copy of each.
class RecordingHttp final : public HttpClient {
 public:
  // The copy is made before sending, so a request that fails is kept as well. The lock is released
  // first, so a slow transfer does not hold up requests().
  Result<HttpResponse> send(const HttpRequest& request) override {
    {
      std::lock_guard lock(mu_);
      requests_.push_back(request);
    }
    return inner_->send(request);
  }
  // Passed on without a copy: requests() lists what went through send().
  Result<HttpResponse> stream(const HttpRequest& request, const HttpSink& sink,
                              const HttpProgress& progress) override {
    return inner_->stream(request, sink, progress);
  }
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  std::unique_ptr<HttpClient> inner_ = make_curl_client();
  mutable std::mutex mu_;
  std::vector<HttpRequest> requests_;
};

const std::string kNotes = "Исправления";

// The ordered JSON type keeps keys as they were inserted, which is what puts the Windows entry
// first. Without notes the key is left out altogether, not set to an empty text.
std::string feed_json(const std::string& version, const std::string& url,
                      const std::string& signature, bool with_notes = true) {
  nlohmann::ordered_json feed;
  feed["version"] = version;
  if (with_notes) feed["notes"] = kNotes;
  feed["pub_date"] = "2026-03-05T14:07:00Z";
  // Another platform's entry comes first; only the Linux one is this program's.
  feed["platforms"]["windows-x86_64"] = {{"url", "https://updates.example/Morvane-setup.exe"},
                                         {"signature", signature}};
  feed["platforms"]["linux-x86_64"] = {{"url", url}, {"signature", signature}};
  return feed.dump();
}

class UpdateCycleTest : public ::testing::Test {
 protected:
  // Declared first and so destroyed last: the other members can still write to the log while they
  // go away.
  LogRing log_;
  void SetUp() override {
    ASSERT_TRUE(test::minisign_available()) << "minisign is missing (scripts/setup installs it)";
    ASSERT_TRUE(key_.ok());
    // The work area is 40 pixels shorter than the screen. The fixed sizes make the prompt's
    // position predictable, and the offer test compares it exactly.
    MonitorInfo monitor;
    monitor.size = {1920, 1080};
    monitor.work_size = {1920, 1040};
    windows_.set_primary_monitor(monitor);
  }
  // Offer threads use cycle_, which is declared after host_ and destroyed before it. Leaving the
  // join to the destructor of host_ would let them outlive the cycle.
  void TearDown() override { host_.join_all(); }

  // Each call gives a new environment over the same fixture objects, so a test can change one
  // field, such as the endpoints, without affecting the next call. The running version is 0.3.1.
  // The loopback server speaks plain HTTP, which the cycle refuses unless the test switch is on.
  UpdateEnv env(std::optional<std::string> feed_override = std::nullopt) {
    UpdateEnv e{.http = http_,
                .clock = clock_,
                .installer = installer_,
                .windows = windows_,
                .host = host_,
                .config = {.endpoints = {server_.feed_url()}, .pubkey = key_.public_key_base64()},
                .current_version = "0.3.1"};
    e.feed_override = [feed_override] { return feed_override; };
    e.allow_loopback_http_for_tests = true;
    return e;
  }
  // Publishes `version` with a package signed by `signer`.
  void publish(const std::string& version, const test::MinisignKey& signer, bool legacy = false,
               bool with_notes = true) {
    // The install test expects exactly these bytes to reach the installer.
    std::string package = "package of " + version;
    publish_raw(version, package, signer.sign_base64(package, legacy), with_notes);
  }
  // Takes the signature as given, so a test can publish one that is not valid. Package and feed
  // are replaced under one lock, so no handler sees half of the change.
  void publish_raw(const std::string& version, const std::string& package,
                   const std::string& signature, bool with_notes = true) {
    std::lock_guard lock(server_.mu);
    server_.package = package;
    server_.feed_body = feed_json(version, server_.package_url(), signature, with_notes);
  }
  // `field` has to be one of the statuses in server_, as it is the server's lock that is taken.
  void set_status(int& field, int status) {
    std::lock_guard lock(server_.mu);
    field = status;
  }
  // Spins until the condition holds (the threads under test get there on their own).
  static void wait_until(const std::function<bool()>& done) {
    while (!done()) std::this_thread::yield();
  }
  // Counts over the whole test, across all cycles that used these windows, so expected numbers add
  // up from one step to the next.
  int update_ready_events(const std::string& version) {
    int n = 0;
    for (const auto& sent : windows_.sent_events("update-ready")) {
      EXPECT_EQ(sent.label, "");  // to every window
      if (sent.payload.value("version", "") == version) ++n;
    }
    return n;
  }
  // Counts requests to create the window, not open windows: a prompt that was closed still counts.
  int prompts() {
    auto requests = windows_.requests();
    return static_cast<int>(std::count(requests.begin(), requests.end(), "create restart"));
  }
  // The text is looked for anywhere in the line, so whatever the log puts in front of it does not
  // matter.
  int lines_starting(const std::string& prefix) {
    int n = 0;
    for (const std::string& line : log_.snapshot()) {
      if (line.find(prefix) != std::string::npos) ++n;
    }
    return n;
  }

  test::MinisignKey key_;
  FeedServer server_;
  RecordingHttp http_;
  FakeClock clock_;
  sim::SimUpdaterInstall installer_;
  sim::SimPageWindows windows_;
  FakeHost host_;
  UpdateCycle cycle_;
};

TEST_F(UpdateCycleTest, NoReleaseMeansUpToDate) {
  UpdateEnv e = env();
  // For the feed both answers mean that there is no release, which is a successful check. For the
  // package a 404 is a failure.
  for (int status : {204, 404}) {
    set_status(server_.feed_status, status);
    check_updates_now(cycle_, e);
    EXPECT_EQ(host_.events().back(), "notice У вас последняя версия: 0.3.1") << status;
  }
  // The running version, or an older one, is no update either.
  set_status(server_.feed_status, 200);
  // A pre-release ranks below its release, so 0.3.1-rc.1 is older than the running 0.3.1. The
  // reply must be good but empty, which differs from a failed check.
  for (const char* version : {"0.3.1", "0.3.0", "0.3.1-rc.1"}) {
    publish(version, key_);
    auto reply = update_check(cycle_, e);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_FALSE(*reply) << version;
  }
  EXPECT_EQ(server_.package_requests, 0);
  EXPECT_EQ(lines_starting("update check failed"), 0);
  EXPECT_EQ(server_.feed_accept, "application/json");
}

TEST_F(UpdateCycleTest, FeedOverrideMustBeHttpsAndIsReadAtEachCheck) {
  // The running version itself is published, so a successful check ends after the feed and starts
  // no download or offer.
  publish("0.3.1", key_);
  // Not an absolute address: ignored, the configured endpoint is asked.
  EXPECT_TRUE(update_check(cycle_, env("/windows/latest.json")).ok());
  EXPECT_EQ(server_.feed_requests, 1);

  // Plain HTTP is refused, and the configured endpoint is not tried.
  auto insecure = update_check(cycle_, env("http://updates.example/windows/latest.json"));
  ASSERT_FALSE(insecure.ok());
  EXPECT_EQ(insecure.error(),
            "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_EQ(server_.feed_requests, 1);
  EXPECT_EQ(lines_starting("update check failed: The configured updater endpoint"), 1);

  // The variable itself, read anew at each check.
  UpdateEnv e = env();
  e.feed_override = read_update_feed_override;
  setenv("MORVANE_UPDATE_FEED", "http://updates.example/x.json", 1);
  EXPECT_FALSE(update_check(cycle_, e).ok());
  setenv("MORVANE_UPDATE_FEED", server_.feed_url().c_str(), 1);
  EXPECT_TRUE(update_check(cycle_, e).ok());
  // Removed before the last check, which must fall back to the configured loopback endpoint.
  unsetenv("MORVANE_UPDATE_FEED");
  // One request came from the ignored relative override and one from the variable holding the
  // loopback feed. The two refused addresses made none.
  EXPECT_EQ(server_.feed_requests, 2);

  // Without the test switch even the loopback address needs HTTPS.
  e.allow_loopback_http_for_tests = false;
  auto loopback = update_check(cycle_, e);
  ASSERT_FALSE(loopback.ok());
  EXPECT_EQ(loopback.error(), std::string(kInsecureEndpointError));
}

TEST_F(UpdateCycleTest, PackageSignedWithAnotherKeyIsDropped) {
  // The environment keeps the public key of key_, so a sound signature from this pair must still
  // be turned down. The "found, downloading" line shows that the check got as far as the download.
  test::MinisignKey stranger;
  ASSERT_TRUE(stranger.ok());
  publish("0.4.0", stranger);
  auto reply = update_check(cycle_, env());
  ASSERT_FALSE(reply.ok());
  EXPECT_NE(reply.error().find("key id"), std::string::npos) << reply.error();
  EXPECT_FALSE(pending_update_info(cycle_.pending));
  EXPECT_EQ(update_ready_events("0.4.0"), 0);
  EXPECT_EQ(lines_starting("update 0.4.0 found, downloading"), 1);
  EXPECT_EQ(lines_starting("update check failed: "), 1);
  // A failed check has to clear the flag. Left set, it would make later checks return empty, as if
  // another were still running.
  EXPECT_FALSE(cycle_.update_check_running);

  // A feed whose signature is not even Base64 fails the same way.
  publish_raw("0.4.0", "package", "%%%");
  EXPECT_FALSE(update_check(cycle_, env()).ok());
  EXPECT_FALSE(pending_update_info(cycle_.pending));
  EXPECT_EQ(update_ready_events("0.4.0"), 0);
}

TEST_F(UpdateCycleTest, VerifiedPackageIsKeptAndAnnounced) {
  UpdateEnv e = env();
  // Both signature forms; a feed without notes gives empty notes.
  for (bool legacy : {false, true}) {
    // A new cycle for each round has an empty pending slot. With a shared one the second round
    // would be answered from the slot and the legacy signature would never be checked.
    UpdateCycle cycle;
    publish("0.4.0", key_, legacy, false);
    auto reply = update_check(cycle, e);
    ASSERT_TRUE(reply.ok()) << reply.error();
    ASSERT_TRUE(*reply);
    EXPECT_EQ(**reply, (UpdateInfo{"0.4.0", ""}));
    // The offer thread uses the local cycle, so it must end before the cycle goes out of scope.
    host_.join_all();
  }
  EXPECT_EQ(server_.package_accept, "application/octet-stream");

  publish("0.4.0", key_);
  int requests = server_.feed_requests + server_.package_requests;
  auto reply = update_check(cycle_, e);
  ASSERT_TRUE(reply.ok() && *reply);
  EXPECT_EQ(**reply, (UpdateInfo{"0.4.0", kNotes}));
  EXPECT_EQ(update_info_to_json(**reply).dump(), R"({"version":"0.4.0","notes":"Исправления"})");
  EXPECT_EQ(pending_update_info(cycle_.pending), (UpdateInfo{"0.4.0", kNotes}));
  // Two from the local cycles above and one from this check.
  EXPECT_EQ(update_ready_events("0.4.0"), 3);
  EXPECT_EQ(windows_.sent_events("update-ready").back().payload.dump(),
            R"({"version":"0.4.0","notes":"Исправления"})");

  // The next check answers from the slot without a request.
  int after_download = server_.feed_requests + server_.package_requests;
  // One request for the feed and one for the package.
  EXPECT_EQ(after_download, requests + 2);
  auto again = update_check(cycle_, e);
  ASSERT_TRUE(again.ok() && *again);
  EXPECT_EQ(server_.feed_requests + server_.package_requests, after_download);
  EXPECT_EQ(update_ready_events("0.4.0"), 3);
  host_.join_all();

  // Every update request carries the limits.
  for (const HttpRequest& r : http_.requests()) {
    EXPECT_EQ(r.connect_timeout, kUpdateConnectTimeout);
    EXPECT_GT(r.low_speed_bytes, 0);
    EXPECT_GT(r.low_speed_time.count(), 0);
    EXPECT_EQ(r.max_body_bytes, 512ull * 1024 * 1024);
  }
}

TEST_F(UpdateCycleTest, AFeedWithoutALinuxEntryIsAFailure) {
  // Starts from a complete feed and removes one entry, so nothing else in it can cause the
  // failure. The Windows entry that remains must not be taken instead.
  nlohmann::ordered_json feed = nlohmann::ordered_json::parse(
      feed_json("0.4.0", "https://updates.example/Morvane-setup.exe", "W"));
  feed["platforms"].erase("linux-x86_64");
  {
    std::lock_guard lock(server_.mu);
    server_.feed_body = feed.dump();
  }
  auto reply = update_check(cycle_, env());
  ASSERT_FALSE(reply.ok());
  EXPECT_NE(reply.error().find("linux-x86_64"), std::string::npos) << reply.error();
  EXPECT_EQ(server_.package_requests, 0);
}

TEST_F(UpdateCycleTest, WithoutSelfUpdateNothingReachesTheFeed) {
  publish("0.4.0", key_);
  UpdateEnv e = env();
  e.self_update = false;
  auto reply = update_check(cycle_, e);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), std::string(kSelfUpdateOffError));
  check_updates_now(cycle_, e);
  EXPECT_EQ(host_.events().back(), "notice Эта сборка обновляется через менеджер пакетов системы");
  // The loop ends at once instead of waiting for its first check.
  std::atomic<bool> stop{false};
  // Runs on the test's own thread with `stop` still false. If the loop did sleep first, the test
  // would hang, as nobody advances the clock.
  run_update_loop(cycle_, e, stop);
  EXPECT_EQ(server_.feed_requests, 0);
  EXPECT_FALSE(pending_update_info(cycle_.pending));
}

TEST_F(UpdateCycleTest, FailedDownloadsAndNoNetwork) {
  publish("0.4.0", key_);
  set_status(server_.package_status, 404);
  auto reply = update_check(cycle_, env());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "Download request failed with status: 404 Not Found");

  // The failed download above has already logged such a line, so only the increase counts.
  const int failed_before = lines_starting("update check failed: ");
  UpdateEnv offline = env();
  offline.config.endpoints = {"http://127.0.0.1:9/windows/latest.json"};  // refused
  check_updates_now(cycle_, offline);
  EXPECT_EQ(host_.events().back(), "notice Не удалось проверить обновления. Нет интернета?");
  EXPECT_EQ(lines_starting("update check failed: ") - failed_before, 1);
  EXPECT_FALSE(pending_update_info(cycle_.pending));
}

// A feed that fails with a server error says nothing about a release: it once read as "up to
// date". A feed nested 100,000 deep is refused before its value is built.
TEST_F(UpdateCycleTest, AServerErrorOrADeeplyNestedFeedIsAFailedCheck) {
  UpdateEnv e = env();
  set_status(server_.feed_status, 500);
  check_updates_now(cycle_, e);
  EXPECT_EQ(host_.events().back(), "notice Не удалось проверить обновления. Нет интернета?");
  auto reply = update_check(cycle_, e);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "the update feed answered with status 500 Internal Server Error");

  set_status(server_.feed_status, 200);
  {
    std::lock_guard lock(server_.mu);
    // The brackets are balanced, so the depth alone makes the feed unacceptable.
    server_.feed_body = std::string(100000, '[') + std::string(100000, ']');
  }
  reply = update_check(cycle_, e);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(),
            "the release description does not parse: JSON value nested deeper than 256 levels");
  // Two checks met status 500 and one the nested feed.
  EXPECT_EQ(lines_starting("update check failed: "), 3);
  EXPECT_EQ(server_.package_requests, 0);
}

TEST_F(UpdateCycleTest, ACheckDuringAnotherAnnouncesNothing) {
  publish("0.4.0", key_);
  // `downloading` tells the test that the first check has reached the package, and `release` lets
  // the server send it. set_value() may be called only once, so the hook suits exactly one
  // download.
  std::promise<void> downloading, release;
  std::shared_future<void> released = release.get_future().share();
  server_.before_package = [&, released] {
    downloading.set_value();
    released.wait();
  };
  UpdateEnv e = env();
  // The first check needs its own thread, because it blocks inside the download until the test
  // releases it.
  auto first = std::async(std::launch::async, [&] { return update_check(cycle_, e); });
  downloading.get_future().wait();

  auto second = update_check(cycle_, e);
  ASSERT_TRUE(second.ok());
  // An empty reply also means "up to date", so check_updates_now has to tell the two apart: while
  // another check is running it must stay silent.
  EXPECT_FALSE(*second);
  size_t before = host_.events().size();
  check_updates_now(cycle_, e);
  EXPECT_EQ(host_.events().size(), before);  // no "latest version" notice

  release.set_value();
  auto done = first.get();
  ASSERT_TRUE(done.ok() && *done);
  EXPECT_EQ(server_.package_requests, 1);
  EXPECT_FALSE(cycle_.update_check_running);
  host_.join_all();
}

TEST_F(UpdateCycleTest, OfferComesOnceAndPromptWaitsForAQuietMoment) {
  publish("0.4.0", key_);
  UpdateEnv e = env();
  // Set before the checks, so that no offer can slip through at once.
  host_.idle = false;
  host_.recording = true;
  ASSERT_TRUE(update_check(cycle_, e).ok());
  // The second check is answered from the pending slot and still starts an offer of its own. That
  // gives two threads to wait for.
  ASSERT_TRUE(update_check(cycle_, e).ok());

  // Both offers wait for the dictation to end.
  clock_.await_waiters(2);
  EXPECT_EQ(host_.count("tray restart"), 0);
  host_.idle = true;
  clock_.advance(2s);
  // The prompt then waits for the meeting recording.
  wait_until([&] { return host_.count("state") == 2; });
  clock_.await_waiters(1);
  EXPECT_EQ(host_.count("tray restart"), 1);
  EXPECT_EQ(host_.count("tooltip Новая версия готова, перезапустите Morvane"), 1);
  // Two broadcasts but one tray item: the second offer finds the item already added and only
  // refreshes the state.
  EXPECT_EQ(host_.count("state"), 2);
  EXPECT_EQ(prompts(), 0);
  host_.recording = false;
  clock_.advance(2s);
  host_.join_all();
  EXPECT_EQ(prompts(), 1);
  // The corner lies 392 pixels left of the right edge and 138 above the bottom of the 1920 by 1040
  // work area.
  EXPECT_EQ(windows_.record("restart")->position, (PhysicalPosition{1528, 902}));
  EXPECT_EQ(host_.count("sound Windows Notify System Generic.wav 0.360000"), 1);
  EXPECT_EQ(lines_starting("update: restart prompt shown"), 1);

  // A third check (say, after a failed install) adds no second tray item.
  ASSERT_TRUE(update_check(cycle_, e).ok());
  host_.join_all();
  EXPECT_EQ(host_.count("tray restart"), 1);
  // The third offer broadcasts as well, though it adds no item.
  EXPECT_EQ(host_.count("state"), 3);
}

TEST_F(UpdateCycleTest, LaterAsksAgainAfterTwoHours) {
  publish("0.4.0", key_);
  UpdateEnv e = env();
  ASSERT_TRUE(update_check(cycle_, e).ok());
  host_.join_all();
  ASSERT_EQ(prompts(), 1);

  // The thread behind "later" must already be asleep when the clock moves, or its two hours would
  // be counted from the wrong moment. 7199 s is one second short of 7200 s, and the last second
  // brings the second prompt.
  restart_prompt_answer(cycle_, e, false);
  clock_.await_waiters(1);
  clock_.advance(7199s);
  EXPECT_EQ(prompts(), 1);
  clock_.advance(1s);
  host_.join_all();
  EXPECT_EQ(prompts(), 2);

  // The prompt is not opened while one is shown.
  show_restart_prompt(cycle_, e);
  EXPECT_EQ(prompts(), 2);
  // With sounds off it still sounds, quieter.
  host_.change_settings([](Settings& s) { s.sounds = false; });
  // Closed first, because an open prompt would keep the next one from being created and sounding.
  ASSERT_TRUE(windows_.close("restart").ok());
  show_restart_prompt(cycle_, e);
  EXPECT_EQ(host_.count("sound Windows Notify System Generic.wav 0.180000"), 1);
}

TEST_F(UpdateCycleTest, InstallStartsTheInstallerOrKeepsThePackage) {
  UpdateEnv e = env();
  // Nothing pending: the running work is stopped first, then the failure is shown.
  update_install(cycle_, e);
  host_.join_all();
  auto events = host_.events();
  // Exactly two events: without a package neither the LLM server is stopped nor the program ended.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "wait idle");
  EXPECT_EQ(events[1], "notice Не удалось установить обновление: no update");

  publish("0.4.0", key_);
  ASSERT_TRUE(update_check(cycle_, e).ok());
  host_.join_all();

  // A text makes the next starts fail with that message; an empty one lets them succeed again.
  installer_.fail_with("installer missing");
  restart_prompt_answer(cycle_, e, true);
  host_.join_all();
  EXPECT_EQ(host_.events().back(), "notice Не удалось установить обновление: installer missing");
  EXPECT_EQ(lines_starting("update install failed: installer missing"), 1);
  // The package stays pending after a failure, which lets the next attempt install it without
  // another download.
  EXPECT_EQ(pending_update_info(cycle_.pending), (UpdateInfo{"0.4.0", kNotes}));
  EXPECT_EQ(host_.count("exit 0"), 0);

  installer_.fail_with("");
  update_install(cycle_, e);
  host_.join_all();
  auto starts = installer_.starts();
  // The failed attempt is recorded too, so the successful one is at index 1.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].package, "package of 0.4.0");
  EXPECT_EQ(starts[1].install_mode, "passive");
  EXPECT_EQ(starts[1].release.url, server_.package_url());
  events = host_.events();
  auto stop = std::find(events.begin(), events.end(), "stop llm");
  ASSERT_NE(stop, events.end());
  // The exit comes last, so the LLM server was stopped before it. The slot is empty by then, as
  // the package has been handed over.
  EXPECT_EQ(events.back(), "exit 0");
  EXPECT_FALSE(pending_update_info(cycle_.pending));
}

TEST_F(UpdateCycleTest, AnInstalledUpdateStartsTheNewVersionBeforeTheProgramEnds) {
  // This test gives the cycle a process launcher and a restart command, so an installed update can
  // bring up the new version.
  sim::SimProcessLauncher launcher(clock_);
  UpdateEnv e = env();
  e.processes = &launcher;
  e.restart = {"/usr/bin/morvane", {"--background"}, {{"WAIT_FOR", "42"}}};
  size_t starts_at_exit = 0;
  // Notes how many processes had been started at the moment of exit. The value 1 checked below
  // proves the order: the new version first, the end of the program second.
  host_.before_exit = [&] { starts_at_exit = launcher.spawned().size(); };
  publish("0.4.0", key_);
  ASSERT_TRUE(update_check(cycle_, e).ok());
  host_.join_all();

  // A failed install starts nothing and keeps the program and the package.
  installer_.fail_with("the installation was not authorised");
  restart_prompt_answer(cycle_, e, true);
  host_.join_all();
  EXPECT_TRUE(launcher.spawned().empty());
  EXPECT_EQ(host_.count("exit 0"), 0);
  EXPECT_EQ(pending_update_info(cycle_.pending), (UpdateInfo{"0.4.0", kNotes}));

  // Installed: the program starts itself with its own arguments, then quits in order.
  installer_.fail_with("");
  restart_prompt_answer(cycle_, e, true);
  host_.join_all();
  std::vector<sim::SpawnRecord> spawned = launcher.spawned();
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].command_line(), "/usr/bin/morvane --background");
  EXPECT_EQ(spawned[0].env, e.restart.env);
  // The new version must not be ended together with the program that started it.
  EXPECT_TRUE(spawned[0].outlives_program);
  EXPECT_EQ(starts_at_exit, 1u);
  EXPECT_EQ(host_.count("exit 0"), 1);

  // A new version that cannot be started is logged; the program still ends, as its files were
  // replaced.
  launcher.script("/usr/bin/morvane", {.spawn_error = "permission denied"});
  // The slot is empty after the install and the environment still reports 0.3.1 as running, so a
  // newer version has to be published and checked again.
  publish("0.5.0", key_);
  ASSERT_TRUE(update_check(cycle_, e).ok());
  update_install(cycle_, e);
  host_.join_all();
  EXPECT_EQ(lines_starting("update: cannot start the new version: permission denied"), 1);
  // Counted over the whole test: one exit from the install above and one from this install, where
  // the start failed.
  EXPECT_EQ(host_.count("exit 0"), 2);
}

TEST_F(UpdateCycleTest, LoopChecksAfterTwentySecondsThenDaily) {
  // The same version as the running one, so the first check costs one feed request and offers
  // nothing.
  publish("0.3.1", key_);
  UpdateEnv e = env();
  std::atomic<bool> stop{false};
  std::thread loop([&] { run_update_loop(cycle_, e, stop); });
  // Lets the loop wake up once and waits until it sleeps again.
  auto wake = [&](std::chrono::seconds after, int wake_ups) {
    clock_.advance(after);
    wait_until([&] { return host_.snapshots() >= wake_ups; });
    clock_.await_waiters(1);
  };

  clock_.await_waiters(1);
  // 19 s must not wake the loop, and one more second completes the twenty. Later steps use 86400
  // s, which is one day.
  clock_.advance(19s);
  EXPECT_EQ(host_.snapshots(), 0);
  wake(1s, 1);
  EXPECT_EQ(server_.feed_requests, 1);

  // auto_update off: the wake-up makes no request.
  host_.change_settings([](Settings& s) { s.auto_update = false; });
  wake(86400s, 2);
  EXPECT_EQ(server_.feed_requests, 1);

  // On again: the next wake-up checks, and a found update is offered.
  host_.change_settings([](Settings& s) { s.auto_update = true; });
  publish("0.4.0", key_);
  wake(86400s, 3);
  EXPECT_EQ(server_.feed_requests, 2);
  EXPECT_TRUE(pending_update_info(cycle_.pending));

  // Set before the wake-up. A loop woken earlier would still see false and sleep for another day,
  // and the join would never return.
  stop = true;
  clock_.wake_all();
  loop.join();
  host_.join_all();
  EXPECT_EQ(host_.count("tray restart"), 1);
}

TEST(UpdateConfig, ComesFromTheApplicationContext) {
  // An empty asset table is enough, as the updater's settings come from the configuration.
  AppContext context = create_app_context(AssetTable{});
  UpdaterConfig config = updater_config_from_plugin_settings(context.config.plugin_settings);
  ASSERT_EQ(config.endpoints.size(), 1u);
  EXPECT_EQ(absolute_address_scheme(config.endpoints[0]), "https");
  EXPECT_TRUE(config.endpoints[0].ends_with("/windows/latest.json"));
  EXPECT_EQ(config.install_mode, "passive");
  EXPECT_EQ(config.pubkey.size(), 152u);
  // The setting holds the whole key file in Base64, so it is decoded once before the parser sees
  // the usual text form.
  auto key_file = decode_base64(config.pubkey);
  ASSERT_TRUE(key_file.ok());
  EXPECT_TRUE(parse_minisign_public_key(*key_file).ok());

  // Without settings there is no endpoint to ask, but the install mode still falls back to
  // "passive".
  UpdaterConfig empty = updater_config_from_plugin_settings(nlohmann::ordered_json::object());
  EXPECT_TRUE(empty.endpoints.empty());
  EXPECT_EQ(empty.install_mode, "passive");
}

TEST(UpdatePrompt, SoundsEvenWithSoundsOff) {
  // The volume has a lower bound here: 0.1 gives 0.18, as does 1.0 with sounds switched off, while
  // 1.0 with sounds on gives 0.6. Default settings give 0.36, the value recorded by the offer
  // test.
  Settings s;
  EXPECT_FLOAT_EQ(restart_prompt_volume(s), 0.36f);
  s.sound_volume = 0.1f;
  EXPECT_FLOAT_EQ(restart_prompt_volume(s), 0.18f);
  s.sound_volume = 1.0f;
  EXPECT_FLOAT_EQ(restart_prompt_volume(s), 0.6f);
  s.sounds = false;
  EXPECT_FLOAT_EQ(restart_prompt_volume(s), 0.18f);
}

}  // namespace
}  // namespace morvane
