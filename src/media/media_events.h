// The events media transcription sends to the pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/media_job.h"

namespace morvane {

// The whole job list, after a change (throttled unless forced).
struct MediaJobsChanged {
  static constexpr std::string_view kName = "media";
  std::vector<MediaJobInfo> jobs;
  nlohmann::ordered_json payload() const { return jobs_json(jobs); }
};

// A step of a job's summary, in the interface language.
struct AiProgress {
  static constexpr std::string_view kName = "ai-progress";
  uint64_t job_id = 0;
  std::string text;
  nlohmann::ordered_json payload() const { return nlohmann::ordered_json::array({job_id, text}); }
};

}  // namespace morvane
