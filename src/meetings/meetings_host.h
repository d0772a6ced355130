// What the meetings need of the running program beyond the shared services: their state record,
// the dictionary, long-audio recognition and the AI summaries. The shell implements it
// (src/app/meetings_host.*); tests give a scripted one. Every member may be called from any thread.
// Decoding comes from media transcription, given at construction.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/decode.h"
#include "services/program_services.h"
#include "speech/engine.h"
#include "speech/transcript_segment.h"
#include "store/records.h"
#include "store/settings.h"
#include "util/clock.h"
#include "util/result.h"

namespace morvane {

struct MeetingsState;

class MeetingsHost : public std::enable_shared_from_this<MeetingsHost> {
 public:
  MeetingsHost(ProgramServices& services, AudioFileDecoderRef decoder)
      : services_(services), decoder_(std::move(decoder)) {}
  virtual ~MeetingsHost() = default;

  // The data folder, the clock, the settings, the pages and the notices.
  ProgramServices& services() const { return services_; }

  // Any audio or video file as 16 kHz mono samples.
  AudioFileDecoder& decoder() const { return *decoder_; }

  virtual MeetingsState& meetings_state() = 0;
  // Held by whoever runs a long transcription (a media job or a meeting track).
  virtual std::mutex& long_job_lock() = 0;

  // The user's replacement rules.
  virtual std::vector<Replacement> dictionary() = 0;

  // Whether either engine slot holds a loaded engine.
  virtual bool any_engine_loaded() = 0;
  // The loaded engine for a language, null when none is loaded.
  virtual EngineRef engine_for_language(std::string_view language) = 0;
  // Recognises 16 kHz mono samples of any length, pausing while a dictation runs; reports the
  // fraction of the audio done (0 to 1) to `progress`.
  virtual Result<std::vector<TranscriptSegment>> transcribe_long_audio(
      const EngineRef& engine, std::span<const float> samples, std::string_view language,
      LongAudioProgress& progress) = 0;

  // Whether a language model may make summaries (the cloud for the task, else the local model).
  virtual bool summaries_available() = 0;
  // The two-stage summary of a long text; reports no progress.
  virtual Result<std::string> summarize(std::string_view text) = 0;

 private:
  ProgramServices& services_;
  AudioFileDecoderRef decoder_;
};

using MeetingsHostRef = std::shared_ptr<MeetingsHost>;

}  // namespace morvane
