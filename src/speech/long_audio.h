// Long audio with a whisper engine: chunks of about ten minutes cut at quiet points, recognised
// one after another with progress, pausing while the user dictates, stopping on request, dropping
// text the engine repeated and going on behind a chunk the engine gave up on early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "speech/engine.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kLongJobCancelled = "cancelled";

// A segment as whisper gives it: its text and its times in hundredths of a second from the start
// of the chunk.
struct ChunkSegment {
  std::string text;
  int64_t t0 = 0;
  int64_t t1 = 0;
};

// Recognises one chunk of cleaned samples; calls `on_percent` with the engine's progress through
// the chunk (0 to 100) and stops with an error when the job's cancel flag is raised.
using ChunkRecognizer = std::function<Result<std::vector<ChunkSegment>>(
    std::span<const float> chunk, const std::function<void(int)>& on_percent)>;

// The end of the chunk that starts at `pos`: the end of the audio when at most 720 s remain,
// else the centre of the quietest 0.3 s window starting 580 s to 599.7 s after `pos`.
size_t plan_whisper_chunk(std::span<const float> samples, size_t pos);

// The whole long recognition over a chunk recogniser (the whisper engine's, or a scripted one).
Result<std::vector<TranscriptSegment>> recognize_long_whisper(std::span<const float> samples,
                                                              const ChunkRecognizer& recognize,
                                                              const LongAudioJob& job);

// Returns when no dictation runs, when the job is cancelled, or after 300 s; logs the pause.
void wait_while_dictating(const LongAudioJob& job);
bool job_cancelled(const LongAudioJob& job);

// Recognises long audio with any engine.
Result<std::vector<TranscriptSegment>> transcribe_long_audio(const Engine& engine,
                                                             std::span<const float> samples,
                                                             const LongAudioJob& job);

}  // namespace morvane
