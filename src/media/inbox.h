// The inbox: other programs drop request files ({"paths": [...]}) into the folder "inbox" of the
// data folder and follow the file jobs in "file-queue.json" beside it. One thread of the media
// subsystem handles requests and rewrites the queue file every 1.5 s until the subsystem stops.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "media/media_host.h"
#include "media/media_job.h"

namespace morvane {

// Starts the inbox thread for the host's data folder.
void start_inbox_watch(MediaHost& host);

// The paths of a request file's text ({"paths": [...]}): its string elements in order; none
// when the text is not such an object.
std::vector<std::string> inbox_request_paths(std::string_view text);
// Reads the requests in the inbox (files ending in ".json"), deletes them and queues their
// paths as file jobs with text and subtitles saved beside the source.
void read_inbox_requests(MediaHost& host);
// The queue file's text: {"jobs":[...],"updated":seconds}, file jobs only, compact.
std::string file_queue_text(const std::vector<MediaJobInfo>& jobs, double updated);
// Writes "file-queue.json" through "file-queue.tmp" and a rename.
void write_file_queue(MediaHost& host);

}  // namespace morvane
