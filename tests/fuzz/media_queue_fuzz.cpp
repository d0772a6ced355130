// The inbox's request files on any bytes: the paths to queue or none, never a crash; the queue
// file written for jobs of those paths is strict JSON that its readers can parse.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "media/inbox.h"
#include "util/json_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<MediaJobInfo> jobs;
  for (std::string& path : inbox_request_paths(text)) {
    MediaJobInfo job;
    job.kind = std::string(kFileJob);
    job.stage = static_cast<JobStage>(jobs.size() % 9);
    job.progress = jobs.size() % 2 ? std::optional<double>(0.5) : std::nullopt;
    job.error = path;
    job.source = std::move(path);
    jobs.push_back(std::move(job));
  }
  std::string queue = file_queue_text(jobs, 1.5);
  if (!parse_json(queue, kUserFileReading)) __builtin_trap();
  return 0;
}
