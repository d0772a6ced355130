/*
 * Carries one stopped dictation from samples to a delivered text or a notice.
 * run_dictation_pipeline tries the cloud, then the local engine with its retry ladder, and passes
 * the Outcome to act_on, which delivers or reports it. The job's generation ties the steps
 * together: it is checked before each retry and before delivery. watch_processing_timeout raises
 * the generation under controller_lock, so a late result finds itself outdated and is dropped.
 */
#include "dictation/pipeline.h"

#include <cmath>

#include "dictation/audio_dir.h"
#include "dictation/controller.h"
#include "dictation/delivery.h"
#include "speech/engine_text.h"
#include "text/transcript.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// NoModel means that no local engine was at hand, even after any wait for loading. Error means
// that a local engine ran and failed; a cloud failure never becomes an Outcome.
enum class OutcomeKind { Text, Error, NoModel };

struct Outcome {
  OutcomeKind kind = OutcomeKind::NoModel;
  std::string text;   // the text, or the error text
  std::string label;  // the engine, for the log
};

// One retry of a text that came out too short.
struct Attempt {
  std::string_view label;
  EngineRef engine;
  bool with_hint = true;
  // Takes effect for Whisper engines only; retry_ladder turns it off for the others.
  bool full_window = false;
};

double seconds_since(const Clock& clock, SteadyTime from) {
  return std::chrono::duration<double>(clock.now() - from).count();
}

std::string engine_label(const Engine& engine) {
  return engine.kind() == EngineKind::GigaAm ? "gigaam" : std::string(engine.model_id());
}

std::string outcome_description(const Outcome& outcome) {
  switch (outcome.kind) {
    case OutcomeKind::Text:
      // Gives the length of the text, not its words, in Unicode scalars: a Cyrillic letter counts
      // once though it takes two bytes in UTF-8.
      return std::to_string(count_scalars(outcome.text)) + " chars";
    case OutcomeKind::Error:
      return "error " + outcome.text;
    case OutcomeKind::NoModel:
      break;
  }
  return "no model";
}

// After GigaAM: whisper, then whisper with the full window (none without whisper). After whisper:
// no hint, the full window, then GigaAM for Russian or the hint once more.
std::vector<Attempt> retry_attempts(DictationHost& host, const PipelineJob& job,
                                    const EngineRef& first) {
  EngineRef whisper = host.whisper_engine();
  if (first->kind() == EngineKind::GigaAm) {
    if (!whisper) return {};
    return {{"whisper", whisper, true, false}, {"whisper, full window", whisper, true, true}};
  }
  EngineRef gigaam = job.settings.speech_lang == "ru" ? host.gigaam_engine() : nullptr;
  std::vector<Attempt> attempts{{"no hint", first, false, false},
                                {"full window", first, true, true}};
  if (gigaam) {
    attempts.push_back({"gigaam", gigaam, false, false});
  } else {
    attempts.push_back({"hint again", first, true, false});
  }
  return attempts;
}

// The longest text of the attempts, which stop once it is long enough, the dictation is over, or
// 25 s have passed since the pipeline started.
// `error` gets the text of the last attempt that failed.
std::string retry_ladder(DictationHost& host, const PipelineJob& job, const EngineRef& first,
                         std::string best, float voiced, SteadyTime started,
                         std::optional<std::string>& error) {
  const std::string& lang = job.settings.speech_lang;
  for (const Attempt& attempt : retry_attempts(host, job, first)) {
    // This check and the next run between attempts, so they do not interrupt a recognition under
    // way: an attempt begun at 24 s still runs to its end.
    if (!dictation_current(host.state(), job.generation)) break;
    // The budget counts from the pipeline's start, so a failed cloud request, a wait for the model
    // and the first recognition all use it up.
    if (host.services().clock().now() - started > kRetryBudget) break;
    bool full = attempt.full_window && attempt.engine->kind() == EngineKind::Whisper;
    Result<std::string> got = host.recognize_clip(*attempt.engine, job.clip->samples, lang,
                                                  attempt.with_hint ? job.hint : "", full);
    // A failed attempt counts as an empty text and cannot replace best. A later success does not
    // clear the error, which the caller heeds only when best is still empty at the end.
    if (!got) error = got.error();
    std::string text = got ? std::move(got).value() : std::string();
    log_line("stt: too short (" + std::to_string(count_scalars(best)) + " chars, " +
             fixed_decimals(voiced, 0) + " s speech) — retry " + std::string(attempt.label) + ": " +
             std::to_string(count_scalars(text)) + " chars");
    // Strictly longer, so on a tie the earlier text stays.
    if (count_scalars(text) > count_scalars(best)) best = std::move(text);
    if (!text_too_short(best, voiced, lang)) break;
  }
  return best;
}

// None sends the caller to the local engine, whether the cloud is not chosen, has no key or
// failed. A text that does come back is accepted even when it is short or empty, because the retry
// ladder belongs to the local path.
std::optional<Outcome> recognize_in_cloud(DictationHost& host, const PipelineJob& job) {
  if (!job.settings.cloud_stt || !host.cloud_stt_key_stored()) return std::nullopt;
  Result<std::string> text =
      host.cloud_transcribe(job.clip->samples, job.settings.speech_lang, job.hint, job.settings);
  if (!text) {
    log_line("cloud STT failed, local fallback: " + text.error());
    return std::nullopt;
  }
  return Outcome{OutcomeKind::Text, drop_repeated_sentences(clean_transcript(*text)),
                 job.settings.cloud_stt_model};
}

Outcome recognize_locally(DictationHost& host, const PipelineJob& job, SteadyTime started) {
  EngineRef engine = job.engine;
  // Waits only while a load is in progress; otherwise a missing engine ends at once as NoModel,
  // the default Outcome.
  if (!engine && host.speech_readiness().loading) {
    host.show_working(kLoadingModelText);
    engine = host.wait_for_model();
  }
  if (!engine) return {};
  const std::string& lang = job.settings.speech_lang;
  Result<std::string> first =
      host.recognize_clip(*engine, job.clip->samples, lang, job.hint, false);
  // A failure of the first recognition is final: the ladder retries short texts, not errors.
  if (!first) return {OutcomeKind::Error, first.error(), engine_label(*engine)};
  std::string text = std::move(first).value();
  float voiced = voiced_seconds(job.clip->samples);
  std::optional<std::string> error;
  if (text_too_short(text, voiced, lang)) {
    text = retry_ladder(host, job, engine, std::move(text), voiced, started, error);
  }
  // Nothing came out and an attempt failed: the recognition failed, it did not hear silence.
  if (text.empty() && error) return {OutcomeKind::Error, *error, engine_label(*engine)};
  // The label names the first engine even when a retry with another one gave the text.
  return {OutcomeKind::Text, std::move(text), engine_label(*engine)};
}

// The clip's recording, kept unless in private mode; none when it was not written.
std::optional<std::string> keep_for(DictationHost& host, const PipelineJob& job) {
  if (job.settings.private_mode) return std::nullopt;
  std::optional<std::filesystem::path> kept = keep_recording(host, *job.clip);
  if (!kept) return std::nullopt;
  return kept->string();
}

// The notice of a failed recognition, naming the kept recording when there is one.
std::string failure_notice(DictationHost& host, const PipelineJob& job, const Outcome& outcome) {
  std::optional<std::string> kept = keep_for(host, job);
  if (outcome.kind == OutcomeKind::Error) {
    return kept ? t_format(kRecognitionFailedKeptText, {outcome.text, *kept})
                : t_format(kRecognitionFailedText, {outcome.text});
  }
  return kept ? t_format(kModelNotLoadedKeptText, {*kept}) : std::string(kModelNotLoadedText);
}

// Returns the notice to end the dictation with, or none when deliver_text has nothing to report. A
// failed outcome skips both the delivery and the timing line; before and stt serve that line
// alone.
std::optional<std::string> act_on(DictationHost& host, const PipelineJob& job,
                                  const Outcome& outcome, double before, double stt) {
  if (outcome.kind != OutcomeKind::Text) {
    if (job.settings.sounds) {
      host.services().play_sound(kSpeechMisrecognitionSound, job.settings.sound_volume);
    }
    return failure_notice(host, job, outcome);
  }
  SteadyTime delivery_start = host.services().clock().now();
  std::optional<std::string> notice = deliver_text(host, outcome.text, job);
  // Read after the delivery, so that fetching it does not hold up the text.
  std::string gpu = host.gpu_load_text();
  log_line("timing: stop=" + fixed_decimals(job.stop_seconds, 2) +
           " before=" + fixed_decimals(before, 2) + " stt=" + fixed_decimals(stt, 2) + " deliver=" +
           fixed_decimals(seconds_since(host.services().clock(), delivery_start), 2) + " total=" +
           fixed_decimals(seconds_since(host.services().clock(), job.stop_started_at), 2) + " s (" +
           host.compute_device_label() + ", GPU busy " + gpu + ", audio " +
           fixed_decimals(job.audio_seconds, 1) + " s)");
  return notice;
}

}  // namespace

// Fifty frames of 320 samples make one second, hence the division by 50: 150 voiced frames give
// 3.0. A tail shorter than a frame is ignored, and a clip under 320 samples gives 0.
float voiced_seconds(std::span<const float> samples) {
  size_t voiced = 0;
  for (size_t at = 0; at + kSpeechFrame <= samples.size(); at += kSpeechFrame) {
    double sum = 0;
    for (size_t i = at; i < at + kSpeechFrame; ++i) sum += double(samples[i]) * samples[i];
    if (std::sqrt(sum / kSpeechFrame) > kVoicedFrameRms) ++voiced;
  }
  return static_cast<float>(voiced) / 50.0f;
}

float chars_per_second(std::string_view language) {
  return language == "zh" || language == "ja" || language == "ko" ? 2.5f : 7.0f;
}

// Four voiced seconds of Russian call for 28 characters, so 27 are too short and 28 are enough; in
// Japanese the bound is 10. Below 2 voiced seconds the answer is false even for an empty text, so
// near-silent clips are not retried.
bool text_too_short(std::string_view text, float voiced, std::string_view language) {
  return voiced >= kMinRetrySpeechSeconds &&
         static_cast<float>(count_scalars(text)) < voiced * chars_per_second(language);
}

void run_dictation_pipeline(DictationHost& host, PipelineJob job) {
  Clock& clock = host.services().clock();
  const SteadyTime started = clock.now();
  // The gap between the stop and the start of this thread's work, reported apart from the
  // recognition time.
  const double before = std::chrono::duration<double>(started - job.stop_started_at).count();
  Outcome outcome;
  if (std::optional<Outcome> cloud = recognize_in_cloud(host, job)) {
    outcome = std::move(*cloud);
  } else {
    outcome = recognize_locally(host, job, started);
  }
  // A cloud text and a failed recognition count as use too; only NoModel leaves the time as it
  // was.
  if (outcome.kind != OutcomeKind::NoModel) host.set_last_engine_use(clock.now());
  log_line("dictation " + fixed_decimals(job.audio_seconds, 1) + " s → " +
           outcome_description(outcome) + " in " +
           fixed_decimals(seconds_since(clock, started), 1) + " s (" + outcome.label + ", " +
           job.settings.speech_lang + ", mode " + job.settings.dictation_mode + ")");
  // Must come before hide_indicator: once the job is outdated, the indicator may already belong to
  // a newer dictation.
  if (!dictation_current(host.state(), job.generation)) return;
  host.hide_indicator();
  std::optional<std::string> notice =
      act_on(host, job, outcome, before, seconds_since(clock, started));
  // A notice from the recognition or the delivery wins; the unsaved recording is mentioned only
  // when there is no other.
  if (!notice && job.recording_not_saved) notice = std::string(kRecordingNotSavedText);
  finish_dictation_of(host, job.generation, notice);
}

std::optional<std::filesystem::path> keep_recording(DictationHost& host, DictationClip& clip) {
  std::filesystem::path folder;
  WallTime when;
  {
    // The store is locked just long enough to read the folder and the time, so the file is written
    // without holding it.
    auto store = host.store().lock();
    folder = audio_dir(*store);
    when = store->clock->wall_now();
  }
  std::optional<std::filesystem::path> kept = clip.keep(folder, when);
  log_line(kept ? "recording kept: " + kept->filename().string()
                : std::string("recording not written"));
  return kept;
}

void watch_processing_timeout(DictationHost& host, uint64_t generation,
                              std::shared_ptr<DictationClip> clip) {
  DictationState& state = host.state();
  // Held until the dictation is finished, so that for other holders of this lock the check, the
  // new generation and the finish are a single step.
  std::lock_guard lock(state.controller_lock);
  if (!dictation_current(state, generation)) return;
  // Retires the generation before the slower file write, so the pipeline thread's next check
  // already finds its own number outdated.
  ++state.generation;
  std::optional<std::filesystem::path> kept;
  if (clip) kept = keep_recording(host, *clip);
  finish_dictation_locked(
      host, kept ? t_format(kTimeoutKeptText, {kept->string()}) : std::string(kTimeoutText));
}

}  // namespace morvane
