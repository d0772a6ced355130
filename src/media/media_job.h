// One media transcription job: its public part, which the pages receive, and the private part
// that stays in the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/media_host.h"
#include "speech/transcript_segment.h"

namespace morvane {

enum class JobStage {
  Queued,
  Preparing,
  Fetching,
  Installing,
  Downloading,
  Transcribing,
  Done,
  Failed,
  Cancelled,
};

std::string_view stage_text(JobStage stage);  // "queued", "preparing", ...
bool is_final(JobStage stage);                // done, failed or cancelled

inline constexpr std::string_view kFileJob = "file";
inline constexpr std::string_view kLinkJob = "link";

struct MediaJobInfo {
  uint64_t id = 0;
  std::string kind;    // "file" or "link"
  std::string source;  // the file path or the link as the user gave it
  std::optional<std::string> title;
  JobStage stage = JobStage::Queued;
  std::optional<double> progress;
  std::optional<std::string> error;
  std::optional<std::string> result;
  bool used_subtitles = false;
  std::optional<std::string> txt;
  std::optional<std::string> srt;
  bool has_segments = false;
};

// The JSON object of the pages: every key always present, in this order.
nlohmann::ordered_json job_json(const MediaJobInfo& job);
nlohmann::ordered_json jobs_json(const std::vector<MediaJobInfo>& jobs);

struct MediaJob {
  MediaJobInfo info;
  std::vector<TranscriptSegment> segments;  // of the finished transcript
  std::string language;                     // the speech language when the job was made
  CancelFlag cancel;
  bool save_next = false;  // write ".txt" and ".srt" beside a local source when done
};

}  // namespace morvane
