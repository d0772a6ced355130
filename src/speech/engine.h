// A loaded speech engine: one small surface over the two model families (whisper models run by
// whisper.cpp, the Russian GigaAM model run by ONNX Runtime). An engine is built once, never
// changed, and shared by reference count between the engine slots of AppState and every
// recognition that uses it; it is freed when its last holder lets it go.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/clock.h"
#include "speech/transcript_segment.h"
#include "util/result.h"

namespace morvane {

enum class EngineKind { Whisper, GigaAm };

// What a dictation clip is recognised with. GigaAM uses none of it (it knows only Russian).
struct ClipRequest {
  std::string language;      // "ru", "en", ... or "auto" for the engine's own detection
  std::string prompt;        // the recognition hint; empty for none
  bool full_window = false;  // whisper: keep the full 30 s audio window
};

// Raised by the owner of a long job to stop it; the recognition only reads it.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Where a long recognition reports how far it got: the media job and the meeting transcription
// map the fraction of the audio done (0 to 1) onto their own progress.
class LongAudioProgress {
 public:
  virtual ~LongAudioProgress() = default;
  virtual void report(double fraction_done) = 0;
};

// A long recognition's surroundings: progress, cancelling and the dictation it steps aside for.
struct LongAudioJob {
  std::string language;  // whisper only
  LongAudioProgress* progress = nullptr;
  CancelFlag cancel;
  const std::atomic<bool>* dictation_active = nullptr;  // null: never pauses
  Clock* clock = nullptr;  // for the pauses; required when dictation_active is set
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual EngineKind kind() const = 0;
  // The whisper model's catalogue id as the settings hold it; empty for GigaAM.
  virtual std::string_view model_id() const = 0;
  // The text of a clip of 16 kHz mono samples, already cleaned (finite, within [-1, 1]).
  virtual Result<std::string> recognize_clip(std::span<const float> samples,
                                             const ClipRequest& request) const = 0;
  // Timed segments of audio of any length; the samples are as recorded (not yet cleaned).
  virtual Result<std::vector<TranscriptSegment>> recognize_long(std::span<const float> samples,
                                                                const LongAudioJob& job) const = 0;
};

using EngineRef = std::shared_ptr<const Engine>;

}  // namespace morvane
