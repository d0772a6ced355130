/*
 * Puts changed settings in force and on disk, with one lock making the changes run one after
 * another. save_settings first registers changed hot keys while nothing is stored yet, then swaps
 * in and writes the record, and last reloads engines, switches the language and broadcasts with
 * both locks released. change_settings edits the record in place and writes it, without those side
 * effects.
 */
#include "app/settings_change.h"

#include <optional>
#include <string>

#include "app/app_events.h"
#include "app/hotkey_host.h"
#include "app/media_host.h"
#include "app/speech_host.h"
#include "app/state_view.h"
#include "dictation/hotkeys.h"
#include "media/davinci.h"
#include "services/events.h"
#include "speech/engine_loading.h"
#include "store/data_store.h"
#include "util/i18n.h"

namespace morvane {

// A new hot-key setting has to be compared here as well; otherwise save_settings would store a
// change to it without registering the key.
bool hotkeys_differ(const Settings& a, const Settings& b) {
  return a.hotkey != b.hotkey || a.hotkey_paste_last != b.hotkey_paste_last ||
         a.hotkey_note != b.hotkey_note || a.hotkey_translate != b.hotkey_translate ||
         a.hotkey_translate_selection != b.hotkey_translate_selection ||
         a.hotkey_prompt != b.hotkey_prompt || a.hotkey_edit != b.hotkey_edit ||
         a.hotkey_cycle_mode != b.hotkey_cycle_mode || a.hotkey_meeting != b.hotkey_meeting ||
         a.hotkey_command != b.hotkey_command;
}

void change_settings(const App& app, const std::function<void(Settings&)>& change) {
  // The change lock is taken before the store lock, as in save_settings; the opposite order in one
  // of them could deadlock.
  std::lock_guard serial(app.settings_change_lock());
  auto store = app.state().store.lock();
  change(store->settings);
  // A failed write is logged; the change stays in memory and the next save writes it.
  (void)save_settings_file(*store);
}

Status save_settings(const AppHandle& app, Settings next) {
  // Held until the record is stored, so that `old` is still what is in force when `next` replaces
  // it.
  std::unique_lock serial(app->settings_change_lock());
  AppState& state = app->state();
  const Settings old = settings_snapshot(*app);

  std::optional<std::string> new_language;
  if (old.ui_language != next.ui_language) new_language = next.ui_language;

  if (hotkeys_differ(old, next)) {
    if (std::optional<std::string> error =
            register_shortcuts(*app->platform().shortcuts, app->state().dictation, next)) {
      (void)register_shortcuts(*app->platform().shortcuts, app->state().dictation, old);
      return err(*error);
    }
    // Reached only after the new set was registered, so an error kept from an earlier attempt is
    // replaced here.
    state.dictation.hotkey_error.set(hotkey_notice(*app, std::nullopt));
  }

  // These comparisons must come before `next` is moved into the store, since its fields cannot be
  // relied on afterwards.
  const bool model_changed = old.speech_model != next.speech_model;
  const bool gigaam_changed = old.gigaam != next.gigaam;
  const bool retention_changed = old.retention_days != next.retention_days;
  Status saved;
  {
    auto store = state.store.lock();
    store->settings = std::move(next);
    // The new settings take effect even when the file cannot be written: the page hears of the
    // failure, and the next save writes them whole.
    saved = save_settings_file(*store);
    // Pruning follows the swap, so the store already holds the new `retention_days`, and it runs
    // under the same lock.
    if (retention_changed) prune_history(*store);
  }
  serial.unlock();

  ProgramSpeechHost speech(*app);
  if (model_changed) reload_whisper_engine(speech);
  if (gigaam_changed) reload_gigaam_engine(speech);
  if (new_language) {
    // The language is switched first because the event reads its code back from the language
    // object.
    app->language().set(*new_language);
    emit(app->program_services(), LangChanged{std::string(app->language().code())});
    refresh_davinci_script(*std::make_shared<ProgramMediaHost>(*app));
  }
  broadcast_state(*app);
  return saved;
}

}  // namespace morvane
