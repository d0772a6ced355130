#include "app/app_state.h"

#include <cstdio>
#include <cstdlib>

#include "app/dispatch.h"

namespace morvane {

namespace {

// The desktop's own interface language, for an empty `ui_language` setting.
InterfaceLanguage::SystemSource system_language_source(const SystemFacts* system) {
  if (system == nullptr) return nullptr;
  return [system] { return system->ui_language(); };
}

}  // namespace

App::App(AppServices services)
    : services_(std::move(services)),
      language_("ru", system_language_source(services_.platform.system)),
      threads_(*services_.platform.clock),
      timers_(*services_.platform.clock) {
  if (!services_.log) services_.log = std::make_unique<LogRing>();
  // Every subsystem asks the desktop's spell checkers through the App's cache of their answers.
  if (services_.platform.spell_checker != nullptr) {
    spell_cache_ = std::make_unique<CachedSpellChecker>(*services_.platform.spell_checker);
    services_.platform.spell_checker = spell_cache_.get();
  }
}

App::~App() {
  // The subsystems in the state reach the program through the services declared after it, which
  // would go first: the timers and threads end, then the state, while everything else lives.
  shut_down(std::chrono::nanoseconds::max());
  owned_state_.reset();
  state_.store(nullptr);
}

void App::shut_down(std::chrono::nanoseconds limit) {
  timers_.stop();
  threads_.join_all(limit);
}

const Dispatcher& App::dispatcher() {
  std::call_once(dispatcher_once_, [this] { dispatcher_ = std::make_unique<Dispatcher>(*this); });
  return *dispatcher_;
}

void App::manage_state(std::unique_ptr<AppState> state) {
  AppState* expected = nullptr;
  AppState* raw = state.get();
  if (raw == nullptr || !state_.compare_exchange_strong(expected, raw)) {
    std::fputs("AppState registered twice\n", stderr);
    std::abort();
  }
  owned_state_ = std::move(state);
}

AppState& App::state() const {
  AppState* state = state_.load();
  if (state == nullptr) {
    std::fputs("AppState looked up before it was registered\n", stderr);
    std::abort();
  }
  return *state;
}

void App::set_update_env(std::shared_ptr<const UpdateEnv> env) {
  std::lock_guard<std::mutex> lock(update_env_mu_);
  update_env_ = std::move(env);
}

std::shared_ptr<const UpdateEnv> App::update_env() const {
  std::lock_guard<std::mutex> lock(update_env_mu_);
  return update_env_;
}

Settings settings_snapshot(const App& app) {
  auto store = app.state().store.lock();
  return clone_settings(store->settings);
}

}  // namespace morvane
