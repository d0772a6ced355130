/*
 * Forwards each service call to the App it holds by reference. Reading settings and broadcasting
 * test has_state first and fall back or do nothing. Notices, threads and timers instead turn the
 * App's weak reference into an owning handle, which is null once destruction has begun.
 */
#include "app/shell_services.h"

#include "app/app_state.h"
#include "app/indicator.h"
#include "app/settings_change.h"
#include "app/sounds.h"
#include "app/state_view.h"

namespace morvane {

// Reads the state with no has_state test, so call it only while the state is registered.
const std::filesystem::path& ShellServices::data_dir() const {
  return app_.state().data_dir;
}

Clock& ShellServices::clock() {
  return app_.clock();
}

Settings ShellServices::settings() {
  if (!app_.has_state()) return default_settings();
  return settings_snapshot(app_);
}

void ShellServices::change_settings(const std::function<void(Settings&)>& change) {
  // The qualified name is needed: unqualified, the call would find this member and not the free
  // function.
  morvane::change_settings(app_, change);
}

void ShellServices::broadcast_state() {
  if (app_.has_state()) morvane::broadcast_state(app_);
}

void ShellServices::emit_event(std::string_view event, const nlohmann::ordered_json& payload) {
  app_.windows().emit(event, payload);
}

void ShellServices::show_notice(const std::string& text) {
  // A notice keeps the App alive while it shows; none starts once the App is going.
  AppHandle app = app_.weak_from_this().lock();
  if (app && app->has_state()) morvane::show_notice(app, text);
}

const Platform& ShellServices::platform() const {
  return app_.platform();
}

// Once the App is going, nothing new is spawned or scheduled.
void ShellServices::spawn(std::string_view name, std::function<void()> body) {
  if (AppHandle app = app_.weak_from_this().lock()) app->threads().spawn(name, std::move(body));
}

void ShellServices::after(std::chrono::nanoseconds delay, std::function<void()> fn) {
  // The owning handle lasts through the call, so the App cannot go between check and scheduling;
  // with a null handle, fn is dropped unrun.
  if (AppHandle app = app_.weak_from_this().lock()) app->timers().after(delay, std::move(fn));
}

void ShellServices::play_sound(std::string_view file, float volume) {
  morvane::play_sound(app_, file, volume);
}

}  // namespace morvane
