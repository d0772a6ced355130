/*
 * Moves a dictation between its phases and keeps the microphone, ducking, indicator and Escape
 * shortcut in step with them. Starting, cancelling and finishing check the phase and change it
 * under one hold of controller_lock, so of two racing calls the second sees the result of the
 * first. The hot-key functions sit on top and turn press and release times into starts and stops.
 * Work still running for a cancelled dictation is recognised by its outdated generation number.
 */
#include "dictation/controller.h"

#include <mutex>

#include "dictation/stop.h"
#include "util/i18n.h"
#include "util/log.h"

namespace morvane {

namespace {

void set_phase(DictationState& state, DictationPhase phase) {
  state.phase.store(static_cast<uint8_t>(phase));
}

// With no engine loaded and none loading a dictation cannot be recognised: say why and show the
// main window, where the model is downloaded.
bool engine_ready(DictationHost& host) {
  SpeechReadiness speech = host.speech_readiness();
  if (speech.engine_loaded || speech.loading) return true;
  host.services().show_notice(
      std::string(speech.downloading ? kModelDownloadingText : kNoModelText));
  host.show_main_window();
  return false;
}

// An engine left idle for a while is slow on its first run; a short run now hides that.
void maybe_warm_up(DictationHost& host, const Settings& settings) {
  // Cloud recognition with a stored key needs no local engine, so none is warmed up.
  if (settings.cloud_stt && host.cloud_stt_key_stored()) return;
  SteadyTime now = host.services().clock().now();
  std::optional<SteadyTime> last = host.last_engine_use();
  // Idle for 299 s skips the warm-up, 300 s runs it, and so does an engine with no recorded use. A
  // last use later than now counts as recent.
  if (last && (*last > now || now - *last < kWarmUpAfterIdle)) return;
  EngineRef engine = host.engine_for_language(settings.speech_lang);
  if (!engine) return;
  // Recorded before the run starts, so another start soon after does not launch a second warm-up.
  host.set_last_engine_use(now);
  host.start_warm_up(std::move(engine));
}

Status open_mic(DictationHost& host, const Settings& settings) {
  auto recorder = host.state().recorder.lock();
  return open_microphone(*recorder, *host.services().platform().audio_capture, settings.microphone,
                         settings.boost_mic ? kBoostedMicGain : 1.0f);
}

void reset_flags(DictationState& state, bool note) {
  state.note_mode = note;
  state.translate_once = false;
  state.prompt_once = false;
  state.command_mode = false;
  state.voice_edit_source.set(std::nullopt);
}

// A microphone that records the default output would record the lowered volume: no ducking.
bool hears_output(DictationState& state) {
  if (!state.recorder.lock()->hears_output) return false;
  log_line("ducking off: the microphone records the output");
  return true;
}

void begin_recording(DictationHost& host, const Settings& settings) {
  DictationState& state = host.state();
  // Read before the indicator appears and kept for the whole dictation: delivery looks up the
  // program's rule by this window and compares it with that of the last paste.
  state.target_window.set(host.services().platform().app_windows->foreground_window());
  // Must come before update_escape_shortcut, whose thread reads the phase to decide whether Escape
  // is registered.
  set_phase(state, DictationPhase::Recording);
  host.set_dictation_active(true);
  state.recording_started_at.set(host.services().clock().now());
  host.show_recording();
  update_escape_shortcut(host);
  if (state.ducking && !hears_output(state))
    state.ducking->start_ducking_later(settings.duck_volume);
  host.start_level_meter();
  host.services().broadcast_state();
}

void after_end(DictationHost& host) {
  host.set_dictation_active(false);
  update_escape_shortcut(host);
}

void sync_escape_shortcut(DictationHost& host) {
  DictationState& state = host.state();
  // Tasks from quick phase changes may run in any order. Each reads the phase afresh under this
  // lock instead of being told it, so whichever runs last applies the current one.
  std::lock_guard lock(state.escape_lock);
  GlobalShortcuts* shortcuts = host.services().platform().shortcuts;
  if (!shortcuts) return;
  bool idle = state.dictation_phase() == DictationPhase::Idle;
  bool registered = shortcuts->is_registered(kEscapeShortcut);
  if (!idle && !registered) (void)shortcuts->register_shortcut(kEscapeShortcut);
  if (idle && registered) (void)shortcuts->unregister_shortcut(kEscapeShortcut);
}

}  // namespace

bool start_dictation(DictationHost& host, bool note) {
  DictationState& state = host.state();
  std::lock_guard lock(state.controller_lock);
  // Tested under the lock, so two simultaneous presses cannot both open the microphone.
  if (state.dictation_phase() != DictationPhase::Idle) return false;
  if (!engine_ready(host)) return false;
  Settings settings = host.services().settings();
  maybe_warm_up(host, settings);
  if (settings.sounds) host.services().play_sound(kSpeechOnSound, settings.sound_volume);
  // Up to here the phase and the flags are untouched, so a failed start only needs its notice.
  if (Status opened = open_mic(host, settings); !opened) {
    host.services().show_notice(t_format(kMicFailedText, {opened.error()}));
    return false;
  }
  reset_flags(state, note);
  begin_recording(host, settings);
  return true;
}

void cancel_dictation(DictationHost& host) {
  DictationState& state = host.state();
  std::lock_guard lock(state.controller_lock);
  switch (state.dictation_phase()) {
    case DictationPhase::Idle:
      return;
    case DictationPhase::Processing:
      // The pipeline may still be working. With the generation going from 7 to 8, its later checks
      // for 7 fail even once a newer dictation has reached Processing, where the phase alone would
      // match.
      ++state.generation;
      break;
    case DictationPhase::Recording:
      discard_recorder(*state.recorder.lock());
      if (state.ducking) state.ducking->restore_later();
      break;
  }
  set_phase(state, DictationPhase::Idle);
  after_end(host);
  host.hide_indicator();
  host.services().broadcast_state();
}

// The phase goes to Idle before after_end, because the Escape update reads it.
void finish_dictation_locked(DictationHost& host, const std::optional<std::string>& notice) {
  set_phase(host.state(), DictationPhase::Idle);
  after_end(host);
  if (notice) {
    host.services().show_notice(*notice);
  } else {
    host.hide_indicator();
  }
  host.services().broadcast_state();
}

void finish_dictation(DictationHost& host, const std::optional<std::string>& notice) {
  std::lock_guard lock(host.state().controller_lock);
  finish_dictation_locked(host, notice);
}

bool dictation_current(DictationState& state, uint64_t generation) {
  return state.generation.load() == generation &&
         state.dictation_phase() == DictationPhase::Processing;
}

bool finish_dictation_of(DictationHost& host, uint64_t generation,
                         const std::optional<std::string>& notice) {
  // Check and finish share one hold of the lock, so no cancel or new start can slip in between
  // them.
  std::lock_guard lock(host.state().controller_lock);
  if (!dictation_current(host.state(), generation)) return false;
  finish_dictation_locked(host, notice);
  return true;
}

void press_dictation_hotkey(DictationHost& host) {
  DictationState& state = host.state();
  switch (state.dictation_phase()) {
    case DictationPhase::Idle:
      // Only a successful start stores the press time; after a refused one the release finds none
      // and does nothing.
      if (start_dictation(host, false)) state.hotkey_pressed_at.set(host.services().clock().now());
      break;
    case DictationPhase::Recording:
      // Without this time the release of the stopping press is ignored.
      state.hotkey_pressed_at.set(std::nullopt);
      stop_dictation(host);
      break;
    case DictationPhase::Processing:
      break;
  }
}

void release_dictation_hotkey(DictationHost& host) {
  DictationState& state = host.state();
  // Taking the time out lets one press count for at most one release.
  std::optional<SteadyTime> pressed = state.hotkey_pressed_at.exchange(std::nullopt);
  if (!pressed || state.dictation_phase() != DictationPhase::Recording) return;
  SteadyTime now = host.services().clock().now();
  auto held = *pressed > now ? SteadyTime::duration::zero() : now - *pressed;
  // A hold of 400 ms or less keeps recording until the next press; 401 ms stops it here.
  if (held > kPushToTalkHold) stop_dictation(host);
}

void update_escape_shortcut(DictationHost& host) {
  // The captured share keeps the host alive until the task has run.
  host.services().spawn("escape key", [shared = host.share()] { sync_escape_shortcut(*shared); });
}

}  // namespace morvane
