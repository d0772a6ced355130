/*
 * Recognises long audio in large chunks through a supplied chunk recogniser and joins the results
 * on one time line. Each round waits for dictation to end, checks for cancellation, picks a cut,
 * cleans and recognises that chunk, then merges, shifts and appends its segments. The end of the
 * last segment decides where the next round starts, so a chunk that broke off early is taken up
 * again from there. The waiting and cancel helpers depend only on the job.
 */
#include "speech/long_audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "speech/clip_recognition.h"
#include "speech/engine_text.h"
#include "text/transcript.h"
#include "util/log.h"
#include "util/unicode.h"

namespace morvane {

namespace {

constexpr size_t kRate = 16000;
// A longer rest is cut at most 600 s in, so more than 120 s always remains after a cut and no tiny
// last chunk arises.
constexpr size_t kWholeRestUpTo = 720 * kRate;
constexpr size_t kChunk = 600 * kRate;
constexpr size_t kQuietFrom = 580 * kRate;
constexpr size_t kQuietWindow = 4800;
constexpr size_t kQuietStep = 2400;
constexpr double kMinAdvanceSeconds = 30.0;
constexpr double kEarlyStopSeconds = 60.0;
constexpr double kRepeatGapSeconds = 2.0;
constexpr size_t kMergeFromScalars = 11;
constexpr auto kDictationPoll = std::chrono::milliseconds(30);
constexpr auto kLongestPause = std::chrono::seconds(300);

// Equal neighbouring texts of 11 or more characters within a chunk become one segment.
void add_chunk_segment(std::vector<TranscriptSegment>& chunk, TranscriptSegment segment) {
  // The merged segment keeps the first start and takes the last end. Shorter texts stay separate
  // here, since brief answers can really be repeated. The length counts Unicode scalars, not
  // bytes.
  if (!chunk.empty() && chunk.back().text == segment.text &&
      count_scalars(segment.text) >= kMergeFromScalars) {
    chunk.back().end = segment.end;
    return;
  }
  chunk.push_back(std::move(segment));
}

std::vector<TranscriptSegment> chunk_segments(const std::vector<ChunkSegment>& raw) {
  std::vector<TranscriptSegment> chunk;
  for (const ChunkSegment& s : raw) {
    std::string text = clean_transcript(s.text);
    if (text.empty()) continue;
    // Times arrive in hundredths of a second: a t0 of 150 becomes 1.5 s, still relative to the
    // chunk.
    add_chunk_segment(chunk, {std::move(text), double(s.t0) / 100.0, double(s.t1) / 100.0});
  }
  return chunk;
}

// Shifts the chunk's segments to whole-audio time and drops a text the engine repeated across
// the chunk border.
void append_shifted(std::vector<TranscriptSegment>& result, std::vector<TranscriptSegment> chunk,
                    double chunk_start) {
  for (TranscriptSegment& s : chunk) {
    s.start += chunk_start;
    s.end += chunk_start;
    // Runs for every segment, not just the chunk's first, and has no minimum length. A dropped
    // repeat leaves the end of the kept segment unchanged.
    if (!result.empty() && result.back().text == s.text &&
        std::abs(s.start - result.back().end) < kRepeatGapSeconds) {
      continue;
    }
    result.push_back(std::move(s));
  }
}

// Where the next chunk starts: behind the last recognised segment when the engine stopped more
// than 60 s before the chunk's end, else at the chunk's end.
size_t next_chunk_start(size_t pos, size_t end, double last_end) {
  const double chunk_start = double(pos) / kRate;
  const double chunk_length = double(end - pos) / kRate;
  // A last_end of 0 means no text was found, and the chunk counts as finished. With a 600 s chunk,
  // a last_end of 500 leaves 100 s and resumes at 500 s; a last_end of 10 resumes at 30 s. That
  // minimum step keeps the caller's loop moving forward, and the result stays before end because
  // the chunk is longer than 60 s here.
  if (last_end > 0.0 && chunk_length - last_end > kEarlyStopSeconds) {
    log_line("long file: chunk stopped at " + fixed_decimals(chunk_start + last_end, 0) + " of " +
             fixed_decimals(chunk_start + chunk_length, 0) + " s, continuing");
    return pos + size_t(std::max(last_end, kMinAdvanceSeconds) * double(kRate));
  }
  return end;
}

void report(const LongAudioJob& job, double fraction) {
  if (job.progress != nullptr) job.progress->report(fraction);
}

}  // namespace

bool job_cancelled(const LongAudioJob& job) {
  return job.cancel && job.cancel->load();
}

void wait_while_dictating(const LongAudioJob& job) {
  if (job.dictation_active == nullptr || !job.dictation_active->load()) return;
  // The clock is needed only once a dictation is found running; from then on job.clock must not be
  // null.
  Clock& clock = *job.clock;
  const SteadyTime t0 = clock.now();
  // The 300 s limit applies to one call, so a later call can wait that long again.
  while (job.dictation_active->load() && !job_cancelled(job) && clock.now() - t0 < kLongestPause) {
    clock.sleep_for(kDictationPoll);
  }
  const double seconds = std::chrono::duration<double>(clock.now() - t0).count();
  log_line("long job paused for dictation " + fixed_decimals(seconds, 1) + " s");
}

size_t plan_whisper_chunk(std::span<const float> samples, size_t pos) {
  const size_t n = samples.size();
  // pos must not exceed n, or the unsigned difference wraps.
  if (n - pos <= kWholeRestUpTo) return n;
  size_t end = pos + kChunk;
  const size_t limit = std::min(pos + kChunk, n);
  float least = std::numeric_limits<float>::max();
  for (size_t w = pos + kQuietFrom; w + kQuietWindow <= limit; w += kQuietStep) {
    float energy = 0.0f;
    for (size_t i = w; i < w + kQuietWindow; ++i) energy += samples[i] * samples[i];
    if (energy < least) {
      least = energy;
      // The step is half the window, so this is the window's centre; changing either constant
      // alone would shift the cut. If no window has a finite energy, the cut stays at 600 s.
      end = w + kQuietStep;
    }
  }
  return end;
}

Result<std::vector<TranscriptSegment>> recognize_long_whisper(std::span<const float> samples,
                                                              const ChunkRecognizer& recognize,
                                                              const LongAudioJob& job) {
  const double total = double(std::max<size_t>(samples.size(), 1));
  std::vector<TranscriptSegment> result;
  size_t pos = 0;
  while (pos < samples.size()) {
    wait_while_dictating(job);
    if (job_cancelled(job)) return err(std::string(kLongJobCancelled));
    const size_t end = plan_whisper_chunk(samples, pos);
    const double base = double(pos) / total;
    const double span = double(end - pos) / total;
    // Captures locals of this round by reference, so the recogniser must not keep it after
    // returning. Waiting here holds up the recogniser in the middle of a chunk. For the first 600
    // s of 1200 s, 50 percent reports 0 + 0.5 * 50 / 100 = 0.25.
    auto on_percent = [&](int percent) {
      wait_while_dictating(job);
      report(job, base + span * percent / 100.0);
    };
    const std::vector<float> chunk = cleaned_copy(samples.subspan(pos, end - pos));
    Result<std::vector<ChunkSegment>> raw = recognize(chunk, on_percent);
    if (!raw) return err(raw.error());
    std::vector<TranscriptSegment> segments = chunk_segments(*raw);
    // Read before the segments are moved away, and still in chunk time, as next_chunk_start
    // expects.
    const double last_end = segments.empty() ? 0.0 : segments.back().end;
    append_shifted(result, std::move(segments), double(pos) / kRate);
    pos = next_chunk_start(pos, end, last_end);
  }
  report(job, 1.0);
  return result;
}

Result<std::vector<TranscriptSegment>> transcribe_long_audio(const Engine& engine,
                                                             std::span<const float> samples,
                                                             const LongAudioJob& job) {
  return engine.recognize_long(samples, job);
}

}  // namespace morvane
