#include "dictation/stop.h"

#include <mutex>
#include <optional>

#include "dictation/clip.h"
#include "dictation/controller.h"
#include "dictation/pipeline.h"
#include "dictation/saved_recordings.h"
#include "dictation/target_app.h"
#include "speech/engine_text.h"
#include "util/log.h"

namespace morvane {

namespace {

constexpr size_t kMinClipSamples = 4800;  // 0.3 s
constexpr auto kNothingRecordedAfter = std::chrono::milliseconds(1500);

float seconds_between(SteadyTime from, SteadyTime to) {
  return std::chrono::duration<float>(to - from).count();
}

std::string exe_or_unknown(AppWindows& windows, WindowHandle window) {
  return windows.window_exe_name(window).value_or("?");
}

bool is_window(AppWindows& windows, WindowHandle window) {
  for (const TopLevelWindow& w : windows.top_level_windows()) {
    if (w.handle == window) return true;
  }
  return false;
}

// The recording's own part of the stop, under the controller lock: none when the dictation ended
// here, else the job with its samples, timings and generation filled in.
std::optional<PipelineJob> stop_recording_locked(DictationHost& host, const Settings& settings) {
  DictationState& state = host.state();
  Clock& clock = host.services().clock();
  PipelineJob job;
  job.stop_started_at = clock.now();
  std::vector<float> samples = stop_recorder(*state.recorder.lock());
  job.stop_seconds = seconds_between(job.stop_started_at, clock.now());
  log_line("recorder stop " + fixed_decimals(job.stop_seconds, 3) + " s");
  if (state.ducking) state.ducking->restore_later();
  std::optional<SteadyTime> started = state.recording_started_at.get();
  std::optional<std::string> too_short;
  if (started && job.stop_started_at - *started > kNothingRecordedAfter) {
    too_short = std::string(kNothingRecordedText);
  }
  if (settings.sounds) host.services().play_sound(kSpeechOffSound, settings.sound_volume);
  job.audio_seconds = static_cast<float>(samples.size()) / 16000.0f;
  if (samples.size() < kMinClipSamples) {
    finish_dictation_locked(host, too_short);
    return std::nullopt;
  }
  if (!has_speech(samples)) {
    finish_dictation_locked(host, std::string(kNoVoiceText));
    return std::nullopt;
  }
  normalize_quiet_audio(samples);
  if (settings.trim_silence) samples = trim_silent_stretches(samples);
  job.clip = std::make_shared<DictationClip>(std::move(samples));
  state.phase.store(static_cast<uint8_t>(DictationPhase::Processing));
  update_escape_shortcut(host);
  host.show_processing();
  host.services().broadcast_state();
  job.generation = ++state.generation;
  // In private mode the watchdog keeps nothing.
  std::shared_ptr<DictationClip> keep = settings.private_mode ? nullptr : job.clip;
  host.services().after(kProcessingTimeout,
                        [shared = host.share(), generation = job.generation, keep] {
                          watch_processing_timeout(*shared, generation, keep);
                        });
  return job;
}

// The window that receives the text: the one in front at the stop when it belongs to another
// program than the one at the start (never this program's own windows); a place without a text
// field gives the start window back, or turns the dictation into a note.
void resolve_target(DictationHost& host, PipelineJob& job) {
  AppWindows& windows = *host.services().platform().app_windows;
  WindowHandle start = host.state().target_window.get();
  WindowHandle target = start;
  WindowHandle front = windows.foreground_window();
  if (front != kNoWindow && front != start &&
      !is_own_program(windows.window_exe_name(front).value_or(""))) {
    target = front;
    log_line("target: switched to " + exe_or_unknown(windows, front));
  }
  // With nothing in front (a click on a bare desktop) keys would go nowhere: that is a place
  // without a text field whatever the setting says, so the text is never lost in silence.
  const bool nowhere = front == kNoWindow;
  if (!job.note &&
      (nowhere || (job.settings.notes_when_no_field && is_no_text_target(windows, target)))) {
    if (start != kNoWindow && (start != target || nowhere) && is_window(windows, start) &&
        !is_no_text_target(windows, start)) {
      log_line("target: back to " + exe_or_unknown(windows, start) + " — no text field in " +
               exe_or_unknown(windows, target));
      if (TextInjector* injector = host.state().injector.get()) {
        injector->bring_window_to_front(start);
      }
      target = start;
    } else {
      log_line("note: no text field in " +
               (nowhere ? std::string("no window") : exe_or_unknown(windows, target)));
      job.note = true;
    }
  }
  host.state().target_window.set(target);
  job.target_window = target;
}

// The program's rule may set the language and the mode; code editors and terminals get "code".
void apply_program_rule(DictationHost& host, PipelineJob& job) {
  std::optional<std::string> exe =
      host.services().platform().app_windows->window_exe_name(job.target_window);
  std::optional<AppRule> rule;
  {
    auto store = host.store().lock();
    rule = find_app_rule(*store, exe);
  }
  if (rule && !rule->language.empty()) job.settings.speech_lang = rule->language;
  if (rule && !rule->mode.empty()) {
    job.settings.dictation_mode = rule->mode;
  } else if (job.settings.code_auto && job.settings.dictation_mode == "plain" && exe &&
             is_code_or_terminal_app(*exe)) {
    job.settings.dictation_mode = "code";
  }
}

void assemble_job(DictationHost& host, PipelineJob& job) {
  {
    auto store = host.store().lock();
    job.dictionary = store->dictionary;
    job.snippets = store->snippets;
  }
  job.note = host.state().note_mode.load();
  resolve_target(host, job);
  apply_program_rule(host, job);
  job.hint = host.recognition_hint(job.settings, job.dictionary, job.settings.speech_lang);
  job.engine = host.engine_for_language(job.settings.speech_lang);
}

}  // namespace

void stop_dictation(DictationHost& host) {
  std::optional<PipelineJob> job;
  {
    std::lock_guard lock(host.state().controller_lock);
    if (host.state().dictation_phase() != DictationPhase::Recording) return;
    Settings settings = host.services().settings();
    job = stop_recording_locked(host, settings);
    if (!job) return;
    job->settings = std::move(settings);
  }
  if (job->settings.save_audio && !job->settings.private_mode) {
    job->recording_not_saved = !keep_recording(host, *job->clip);
  }
  assemble_job(host, *job);
  // The paste compares the target field's text with its text from before; reading that now,
  // while the speech is recognised, keeps the accessibility service's answer time out of it.
  if (TextInjector* injector = host.state().injector.get(); injector && !job->note) {
    job->field_read = injector->read_field();
  }
  host.services().spawn("dictation pipeline",
                        [shared = host.share(), job = std::move(*job)]() mutable {
                          run_dictation_pipeline(*shared, std::move(job));
                        });
}

}  // namespace morvane
