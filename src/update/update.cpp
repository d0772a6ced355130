/*
 * Carries an update from the feed to the installer. A check picks the endpoints, reads the feed,
 * compares versions, downloads and verifies the package and stores it in the pending slot; a
 * filled slot answers later checks without network traffic. A Ready outcome makes the callers
 * spawn the offer, which waits for idle and, once per run, adds the tray item and spawns the
 * prompt. The prompt's answer spawns either the installation or a reminder that leads back to the
 * prompt. The two atomic flags in UpdateCycle keep checks from overlapping and the offer from
 * repeating, since these steps run on several threads.
 */
#include "update/update.h"

#include <algorithm>
#include <cstdlib>

#include "services/events.h"
#include "update/minisign.h"
#include "update/update_events.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/unicode.h"
#include "web/window_placement.h"

namespace morvane {

namespace {

constexpr std::string_view kUpToDateText = "У вас последняя версия: {}";
// Shown in Russian in every interface language: it has no entry in the translation tables.
constexpr std::string_view kCheckFailedText = "Не удалось проверить обновления. Нет интернета?";
constexpr std::string_view kInstallFailedText = "Не удалось установить обновление: {}";
constexpr std::string_view kSelfUpdateOffText =
    "Эта сборка обновляется через менеджер пакетов системы";

UpdateOutcome up_to_date() {
  return {};
}
UpdateOutcome failed(std::string error) {
  return {.kind = UpdateOutcome::Kind::Failed, .error = std::move(error)};
}
UpdateOutcome ready(UpdateInfo info) {
  return {.kind = UpdateOutcome::Kind::Ready, .info = std::move(info)};
}

// Clears the running flag on every way out of a check.
struct RunningFlag {
  std::atomic<bool>& flag;
  ~RunningFlag() { flag.store(false); }
};

// Feed and package requests share these limits, so the size cap holds for the feed's body too.
HttpRequest update_request(std::string url, std::string accept) {
  HttpRequest request;
  request.url = std::move(url);
  request.headers = {{"Accept", std::move(accept)}};
  request.connect_timeout = kUpdateConnectTimeout;
  request.low_speed_bytes = kUpdateLowSpeedBytes;
  request.low_speed_time = kUpdateLowSpeedTime;
  request.max_body_bytes = kMaxUpdatePackageBytes;
  return request;
}

bool success(long status) {
  return status >= 200 && status <= 299;
}

// The endpoints of this check: the override when it holds an absolute address, else the
// configured ones. Each must use HTTPS.
Result<std::vector<std::string>> feed_endpoints(const UpdateEnv& env) {
  std::vector<std::string> endpoints = env.config.endpoints;
  // A usable override replaces the whole list, leaving no configured endpoint to fall back on. One
  // that is unset, not valid UTF-8 or not an absolute address is ignored, and the configured list
  // stays.
  if (auto value = env.feed_override ? env.feed_override() : std::nullopt;
      value && is_valid_utf8(*value) && absolute_address_scheme(*value)) {
    endpoints = {*value};
  }
  if (endpoints.empty()) return err("no update endpoint is configured");
  // One bad entry rejects the whole list before any request goes out, even if the entries ahead of
  // it are fine. The override passes through the same checks.
  for (const std::string& endpoint : endpoints) {
    auto scheme = absolute_address_scheme(endpoint);
    if (!scheme) return err("invalid update endpoint: " + endpoint);
    bool loopback_test = env.allow_loopback_http_for_tests && *scheme == "http" &&
                         address_host(endpoint) == "127.0.0.1";
    if (*scheme != "https" && !loopback_test) return err(std::string(kInsecureEndpointError));
  }
  return endpoints;
}

// Asks the endpoints in order for the release description. None: no update. An endpoint that
// publishes nothing (such as 404) says there is no release; one that fails to answer, or answers
// with a server error, leaves the check undecided, so it fails.
Result<std::optional<std::string>> fetch_feed(const UpdateEnv& env,
                                              const std::vector<std::string>& endpoints) {
  // Remembers the last undecided answer. With 503 from the first endpoint and 404 from the second,
  // the check fails with the 503; with 404 from both it ends in kNoReleaseError. A later success
  // still wins over an earlier failure.
  std::optional<std::string> failure;
  for (const std::string& endpoint : endpoints) {
    auto response = env.http.send(update_request(endpoint, "application/json"));
    if (!response.ok()) {
      failure = response.error();
      continue;
    }
    // Must come before the success test: 204 also lies in 200 to 299, and its empty body would be
    // parsed as a feed. It ends the search, so later endpoints are not asked.
    if (response->status == 204) return std::optional<std::string>();
    if (success(response->status)) return std::optional<std::string>(std::move(response->body));
    // Other statuses, such as 404, record no failure, and the next endpoint is asked.
    if (response->status >= 500) {
      failure = "the update feed answered with status " + http_status_text(response->status);
    }
  }
  if (failure) return err(*failure);
  return err(std::string(kNoReleaseError));
}

Result<std::string> download_package(const UpdateEnv& env, const UpdateRelease& release) {
  auto response = env.http.send(update_request(release.url, "application/octet-stream"));
  if (!response.ok()) {
    // The client's size error is recognised by its exact text; if the wording changes there, the
    // plain error is passed on instead. The shift turns bytes into MiB: 512 << 20 bytes gives 512.
    if (response.error() == "response too large") {
      return err("the update package is larger than the limit of " +
                 std::to_string(kMaxUpdatePackageBytes >> 20) + " MiB");
    }
    return err(response.error());
  }
  if (!success(response->status)) {
    return err("Download request failed with status: " + http_status_text(response->status));
  }
  return std::move(response->body);
}

UpdateOutcome run_check(UpdateCycle& cycle, const UpdateEnv& env) {
  auto endpoints = feed_endpoints(env);
  if (!endpoints.ok()) return failed(endpoints.error());
  auto feed = fetch_feed(env, *endpoints);
  if (!feed.ok()) {
    // Compared by text with the constant that fetch_feed returns when no endpoint has a release.
    // That counts as up to date, so the user sees no failure notice.
    if (feed.error() == kNoReleaseError) return up_to_date();
    return failed(feed.error());
  }
  if (!*feed) return up_to_date();  // 204 No Content
  auto release = parse_update_feed(**feed, env.platform_key);
  if (!release.ok()) return failed(release.error());
  auto running = parse_version(env.current_version);
  if (!running.ok()) return failed(running.error());
  // An equal or older release stops here: with 2.1.0 running, a feed that offers 2.1.0 or 2.0.9
  // causes no download.
  if (compare_versions(*parse_version(release->version), *running) <= 0) return up_to_date();

  log_line("update " + release->version + " found, downloading");
  auto package = download_package(env, *release);
  if (!package.ok()) return failed(package.error());
  // Nothing is kept or announced before the package has proved to be signed with our key.
  if (Status verified = verify_update_signature(env.config.pubkey, release->signature, *package);
      !verified) {
    return failed(verified.error());
  }
  // Copied out before the next line moves the release into the slot; the event and the outcome
  // need it afterwards.
  UpdateInfo info{release->version, release->notes};
  // Stored before the event is emitted, so a page that reacts by asking for the pending update
  // finds it.
  cycle.pending.store({std::move(*release), info, std::move(*package)});
  emit(env.windows, UpdateReady{info});
  return ready(std::move(info));
}

// Tests before the first sleep, so it returns at once when nothing is busy. It has no time limit
// and does not look at the loop's stop flag.
void wait_while(const UpdateEnv& env, const std::function<bool()>& busy) {
  while (busy()) env.clock.sleep_for(kIdlePoll);
}

// Starts the installed program as a copy of its own, which outlives this one. A failure is only
// logged: the new version is installed and the program ends either way, as the files it would
// still load were replaced.
void start_new_version(const UpdateEnv& env) {
  if (env.processes == nullptr || env.restart.program.empty()) return;
  ProcessSpec spec{.program = env.restart.program,
                   .args = env.restart.args,
                   .env = env.restart.env,
                   .discard_output = true,
                   .outlives_program = true};
  if (auto started = env.processes->spawn(spec); !started) {
    log_line("update: cannot start the new version: " + started.error());
  } else {
    log_line("update: new version started");
  }
}

}  // namespace

UpdaterConfig updater_config_from_plugin_settings(const nlohmann::ordered_json& plugin_settings) {
  UpdaterConfig config;
  // find returns end() on a JSON value that is not an object, so null settings also give the
  // defaults.
  auto updater = plugin_settings.find("updater");
  if (updater == plugin_settings.end() || !updater->is_object()) return config;
  if (auto endpoints = updater->find("endpoints");
      endpoints != updater->end() && endpoints->is_array()) {
    for (const auto& endpoint : *endpoints) {
      // Entries that are not strings are skipped; the others keep their order, which is the order
      // of asking.
      if (endpoint.is_string()) config.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (auto pubkey = updater->find("pubkey"); pubkey != updater->end() && pubkey->is_string()) {
    config.pubkey = pubkey->get<std::string>();
  }
  if (auto windows = updater->find("windows"); windows != updater->end() && windows->is_object()) {
    if (auto mode = windows->find("installMode"); mode != windows->end() && mode->is_string()) {
      config.install_mode = mode->get<std::string>();
    }
  }
  return config;
}

std::optional<std::string> read_update_feed_override() {
  // getenv needs a terminated string, which a string_view does not promise, hence the temporary
  // copy. A variable that is set but empty yields an empty string, not none.
  const char* value = std::getenv(std::string(kUpdateFeedVariable).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

UpdateOutcome check_and_download_update(UpdateCycle& cycle, const UpdateEnv& env) {
  if (!env.self_update) return failed(std::string(kSelfUpdateOffError));
  // While a package waits, the feed is not asked, so a release published meanwhile goes unnoticed
  // until the slot is empty.
  if (auto info = pending_update_info(cycle.pending)) return ready(std::move(*info));
  // exchange sets the flag and reads its old value in one step, so of two simultaneous callers
  // just one sees false and goes on. A separate load and store could let both through.
  if (cycle.update_check_running.exchange(true)) {
    return {.kind = UpdateOutcome::Kind::Busy};
  }
  UpdateOutcome outcome;
  {
    // The block ends the guard's life before the outcome is logged. Its destructor also runs if
    // run_check throws, without which later checks would stay Busy for the rest of the run.
    RunningFlag running{cycle.update_check_running};
    outcome = run_check(cycle, env);
  }
  if (outcome.kind == UpdateOutcome::Kind::Failed) {
    log_line("update check failed: " + outcome.error);
  }
  return outcome;
}

void run_update_loop(UpdateCycle& cycle, const UpdateEnv& env, const std::atomic<bool>& stop) {
  if (!env.self_update) return;
  auto stopped = [&stop] { return stop.load(); };
  if (env.clock.wait_for(kFirstCheckDelay, stopped)) return;
  while (true) {
    // Read anew in every round, so switching the setting off skips checks without ending the loop,
    // and switching it on takes effect at the next round.
    if (env.host.services().settings().auto_update) {
      UpdateOutcome outcome = check_and_download_update(cycle, env);
      // With a package already pending, each round is Ready again; restart_offered then reduces
      // the repeated offer to a state broadcast.
      if (outcome.kind == UpdateOutcome::Kind::Ready) {
        env.host.services().spawn("update",
                                  [&cycle, &env] { offer_restart_when_idle(cycle, env); });
      }
    }
    if (env.clock.wait_for(kCheckInterval, stopped)) return;
  }
}

void check_updates_now(UpdateCycle& cycle, const UpdateEnv& env) {
  if (!env.self_update) {
    env.host.services().show_notice(t(kSelfUpdateOffText));
    return;
  }
  UpdateOutcome outcome = check_and_download_update(cycle, env);
  switch (outcome.kind) {
    case UpdateOutcome::Kind::UpToDate:
      env.host.services().show_notice(t_format(kUpToDateText, {env.current_version}));
      break;
    case UpdateOutcome::Kind::Busy:
      break;
    case UpdateOutcome::Kind::Failed:
      // The notice leaves out the cause, which check_and_download_update has already written to
      // the log.
      env.host.services().show_notice(std::string(kCheckFailedText));
      break;
    case UpdateOutcome::Kind::Ready:
      // The offer may wait long for idle, so it gets its own thread and the main window opens
      // without delay.
      env.host.services().spawn("update", [&cycle, &env] { offer_restart_when_idle(cycle, env); });
      env.host.show_main_window();
      break;
  }
}

void offer_restart_when_idle(UpdateCycle& cycle, const UpdateEnv& env) {
  wait_while(env, [&env] { return !env.host.dictation_idle(); });
  // Tested after the wait, because several offers can be waiting together; the first to get past
  // it does the work and the rest only broadcast.
  if (!cycle.restart_offered.exchange(true)) {
    // Once per run: the tray item, the tooltip and the automatic prompt.
    env.host.add_tray_restart_item();
    env.host.set_tray_tooltip(t(kUpdateReadyText));
    // The prompt also waits for a meeting to end; on its own thread it does not hold up the
    // broadcast below.
    env.host.services().spawn("update", [&cycle, &env] { show_restart_prompt(cycle, env); });
  }
  env.host.services().broadcast_state();
}

void show_restart_prompt(UpdateCycle& cycle, const UpdateEnv& env) {
  // Stricter than the offer: a meeting recording also holds back the window and its sound. The
  // slot and the window are examined after this wait, since both may change during it.
  wait_while(env, [&env] { return !env.host.dictation_idle() || env.host.meeting_recording(); });
  if (!pending_update_info(cycle.pending)) return;      // installed or taken meanwhile
  if (env.windows.exists(kRestartWindowLabel)) return;  // one prompt at a time
  if (!env.windows.create(restart_window_definition()).ok()) return;
  if (auto monitor = env.windows.primary_monitor()) {
    (void)env.windows.set_position(kRestartWindowLabel, restart_prompt_position(*monitor));
  }
  env.host.services().play_sound(kRestartSound,
                                 restart_prompt_volume(env.host.services().settings()));
  log_line("update: restart prompt shown");
}

void remind_restart_later(UpdateCycle& cycle, const UpdateEnv& env) {
  // Blocks this thread for 7200 s, two hours. If the update was taken meanwhile,
  // show_restart_prompt finds the slot empty and the chain of reminders ends.
  env.clock.sleep_for(kRemindInterval);
  env.host.services().spawn("update", [&cycle, &env] { show_restart_prompt(cycle, env); });
}

void install_update_worker(UpdateCycle& cycle, const UpdateEnv& env) {
  // Waits before the package is taken, so the slot stays filled and checks still answer Ready
  // during the wait.
  env.host.wait_for_idle_before_quit();
  Status installed = install_update(cycle, env);
  if (!installed) {
    log_line("update install failed: " + installed.error());
    env.host.services().show_notice(t_format(kInstallFailedText, {installed.error()}));
  }
}

Status install_update(UpdateCycle& cycle, const UpdateEnv& env) {
  // Taking rather than reading lets one installation proceed: a second thread finds the slot empty
  // and gets "no update".
  std::optional<PendingUpdateContent> content = cycle.pending.take();
  if (!content) return err("no update");
  // No child process may hold files that the installer replaces.
  env.host.stop_llm_server();
  Status started =
      env.installer.start_installer(content->release, env.config.install_mode, content->package);
  if (!started) {
    // The verified package stays available for the next attempt.
    cycle.pending.restore(std::move(*content));
    return started;
  }
  // Has to precede exit_program, after which this program can start nothing.
  start_new_version(env);
  env.host.exit_program(0);
  return {};
}

float restart_prompt_volume(const Settings& settings) {
  // With sounds on, the volume has a floor of 0.3: a setting of 0.1 gives 0.6 × 0.3 = 0.18 and a
  // setting of 1.0 gives 0.6. With sounds off it is 0.18, the same as that floor.
  return settings.sounds ? 0.6f * std::max(settings.sound_volume, 0.3f) : 0.18f;
}

Result<std::optional<UpdateInfo>> update_check(UpdateCycle& cycle, const UpdateEnv& env) {
  UpdateOutcome outcome = check_and_download_update(cycle, env);
  switch (outcome.kind) {
    case UpdateOutcome::Kind::Failed:
      return err(outcome.error);
    case UpdateOutcome::Kind::Ready:
      // A check asked for by a page leads to the same offer as the loop and the tray item.
      env.host.services().spawn("update", [&cycle, &env] { offer_restart_when_idle(cycle, env); });
      return std::optional<UpdateInfo>(std::move(outcome.info));
    default:
      return std::optional<UpdateInfo>();
  }
}

void update_install(UpdateCycle& cycle, const UpdateEnv& env) {
  // Returns at once, as the worker may wait for a recording to end; a failure reaches the user as
  // a notice, not through the caller.
  env.host.services().spawn("update", [&cycle, &env] { install_update_worker(cycle, env); });
}

void restart_prompt_answer(UpdateCycle& cycle, const UpdateEnv& env, bool now) {
  // Closed before either branch, because show_restart_prompt gives up while a window with this
  // label exists, and a later reminder would show nothing.
  if (env.windows.exists(kRestartWindowLabel)) (void)env.windows.close(kRestartWindowLabel);
  if (now) {
    env.host.services().spawn("update", [&cycle, &env] { install_update_worker(cycle, env); });
  } else {
    env.host.services().spawn("update", [&cycle, &env] { remind_restart_later(cycle, env); });
  }
}

}  // namespace morvane
