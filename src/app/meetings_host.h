// The meetings' side of the program. Decoding and subtitles come from media transcription,
// summaries from the AI subsystem's completion.
#pragma once

#include "app/app_state.h"
#include "meetings/meetings_host.h"

namespace morvane {

class ProgramMeetingsHost final : public MeetingsHost {
 public:
  ProgramMeetingsHost(App& app, AudioFileDecoderRef decoder)
      : MeetingsHost(app.program_services(), std::move(decoder)), app_(app) {}

  MeetingsState& meetings_state() override;
  std::mutex& long_job_lock() override;
  std::vector<Replacement> dictionary() override;
  bool any_engine_loaded() override;
  EngineRef engine_for_language(std::string_view language) override;
  Result<std::vector<TranscriptSegment>> transcribe_long_audio(
      const EngineRef& engine, std::span<const float> samples, std::string_view language,
      LongAudioProgress& progress) override;
  bool summaries_available() override;
  Result<std::string> summarize(std::string_view text) override;

 private:
  App& app_;
};

// The meetings' host, decoding through media transcription.
MeetingsHostRef make_meetings_host(App& app);

}  // namespace morvane
