/*
 * Assembles the application context from build constants, the two window definitions and the
 * embedded assets. run_context_thread starts a thread with a large stack, which calls the given
 * creation function through build_context_thread and hands the result back in a job on the
 * caller's stack. A failed thread start comes back as an error, while an exception during creation
 * ends the process, so a joined thread has left a result.
 */
#include "web/app_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "util/log.h"
#include "web/plugin_scripts.h"

namespace morvane {

namespace {

// The vendor's update feed and the public key that every update package is verified against;
// both are settings of this build. MORVANE_UPDATE_FEED replaces the feed at run time.
constexpr std::string_view kUpdateFeed = "https://releases.morvane.app/windows/latest.json";
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0Q0NzAwQ0M2NDhDNDUwQgpSV1FMUll4a3pBQkh6"
    "Y2dOcE1mVUtxNitwWHVZLzRMN3ozaldGdGFFOW5HOTU1NDFpZXFhcVlDVQo=";

// Scripts may come only from the page's own origin, so an inline script runs only once its hash is
// added to script-src. Inline styles are allowed as they are.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// Accepts plain decimal digits without a leading zero, so "0" passes and "01" does not. The limit
// of 19 digits rules out overflow: the largest such number, 10^19 - 1, is below 2^64. On failure
// out may already hold the digits read so far.
bool parse_number(std::string_view text, uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0') || text.size() > 19) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  // The build part is cut off first because it may itself contain a dash: in "1.2.3+a-b" the dash
  // belongs to the build, not to a pre-release. For "1.2.3-beta.1+build.5" this leaves
  // "1.2.3-beta.1", and the next step leaves "1.2.3".
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
  }
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
  }
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    size_t dot = i < 2 ? core.find('.') : core.size();
    if (dot == std::string_view::npos || !parse_number(core.substr(0, dot), *parts[i])) {
      return err("not a semantic version: " + std::string(text));
    }
    core = i < 2 ? core.substr(dot + 1) : std::string_view();
  }
  return v;
}

WindowDefinition main_window_definition() {
  WindowDefinition w;
  w.label = "main";
  w.url = "index.html";
  w.center = true;
  w.width = 1000;
  w.height = 680;
  w.min_width = 820;
  w.min_height = 560;
  w.title = "Morvane";
  w.visible = false;
  return w;
}

WindowDefinition indicator_window_definition() {
  WindowDefinition w;
  w.label = "indicator";
  w.url = "indicator.html";
  w.width = 300;
  w.height = 64;
  w.resizable = false;
  w.title = "Morvane";
  // The indicator neither takes the focus when it appears nor can be given it later, so typing
  // stays in the window the user is working in.
  w.focus = false;
  w.focusable = false;
  w.transparent = true;
  w.visible = false;
  w.decorations = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.shadow = false;
  return w;
}

AppContext create_app_context(AssetTable assets) {
  AppContext c;
  c.config.product_name = "Morvane";
  c.config.version = MORVANE_VERSION;
  c.config.identifier = "app.morvane.desktop";
  c.config.windows = {main_window_definition(), indicator_window_definition()};
  c.config.page_folder = "../ui";
  c.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
  c.config.host_bridge_global = true;
  c.config.content_security_policy = std::string(kContentSecurityPolicy);
  c.config.plugin_settings = {{"updater",
                               {{"endpoints", {std::string(kUpdateFeed)}},
                                {"pubkey", std::string(kUpdatePublicKey)},
                                {"windows", {{"installMode", "passive"}}}}}};

  c.package.name = "Morvane";
  // MORVANE_VERSION has to be a full semantic version, because the parsed value is taken without a
  // check.
  c.package.version = parse_semantic_version(MORVANE_VERSION).value();
  c.package.description = "Morvane: speech to text right on your computer";
  c.package.package_name = "morvane";

  // The program's icon at the large-icon size; on this system it is the embedded icon.png.
  if (auto icon = load_window_icon(assets)) {
    c.default_window_icon = std::move(icon).value();
  } else {
    log_line("failed to load the default window icon from the application icon resource: " +
             icon.error());
  }
  // The table is moved only here, since load_window_icon above still reads from it.
  c.assets = std::move(assets);
  c.command_access = default_window_capability();
  // The list holds views, so the script texts must outlive the context. The bridge script goes
  // first and the plug-in scripts run after it.
  c.page_scripts = {bridge_script_source()};
  for (std::string_view script : plugin_page_scripts()) c.page_scripts.push_back(script);
  return c;
}

AppContext build_context_thread(AssetTable assets,
                                const std::function<AppContext(AssetTable)>& create) {
  try {
    return create(std::move(assets));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the generated application context failed during its creation: %s\n",
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "the generated application context failed during its creation\n");
  }
  // _Exit does not promise to flush the standard streams and runs no destructors or exit handlers,
  // so the message is flushed by hand.
  std::fflush(stderr);
  std::_Exit(101);
}

namespace {

// Carries the input to the thread and the result back. It lives on the stack of
// run_context_thread, which joins the thread before leaving.
struct ContextJob {
  AssetTable assets;
  std::function<AppContext(AssetTable)> create;
  std::optional<AppContext> result;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->result = build_context_thread(std::move(job->assets), job->create);
  return nullptr;
}

}  // namespace

Result<AppContext> run_context_thread(AssetTable assets,
                                      std::function<AppContext(AssetTable)> create) {
  ContextJob job{std::move(assets), std::move(create), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  // The pthread calls return their error code instead of setting errno, so rc keeps the first
  // failure and strerror can describe it.
  if (rc == 0) rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return err(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  // The handle stays valid until the join, even if the thread has already finished.
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  // The result is set here: build_context_thread either returned a context or ended the process.
  return std::move(*job.result);
}

}  // namespace morvane
