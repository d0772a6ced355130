/*
 * Turns the public part of jobs into the JSON the pages read and classes the stages a job cannot
 * leave as final.
 */
#include "media/media_job.h"

#include <array>

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// An absent value becomes null, so its key still appears in the object.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::string_view stage_text(JobStage stage) {
  // Indexed by the enum's value, so the order must match JobStage: Downloading is 4 and gives
  // "downloading". A new stage needs its text at the same position and a larger array.
  static constexpr std::array<std::string_view, 9> kTexts = {
      "queued",       "preparing", "fetching", "installing", "downloading",
      "transcribing", "done",      "failed",   "cancelled"};
  return kTexts[static_cast<size_t>(stage)];
}

bool is_final(JobStage stage) {
  return stage == JobStage::Done || stage == JobStage::Failed || stage == JobStage::Cancelled;
}

Json job_json(const MediaJobInfo& job) {
  Json out = Json::object();
  out["id"] = job.id;
  out["kind"] = job.kind;
  out["source"] = job.source;
  out["title"] = or_null(job.title);
  out["stage"] = stage_text(job.stage);
  out["progress"] = or_null(job.progress);
  out["error"] = or_null(job.error);
  out["result"] = or_null(job.result);
  out["used_subtitles"] = job.used_subtitles;
  out["txt"] = or_null(job.txt);
  out["srt"] = or_null(job.srt);
  out["has_segments"] = job.has_segments;
  return out;
}

Json jobs_json(const std::vector<MediaJobInfo>& jobs) {
  Json out = Json::array();
  for (const MediaJobInfo& job : jobs) out.push_back(job_json(job));
  return out;
}

}  // namespace morvane
