// What the user does with a finished transcription: save it as text or subtitles through a
// dialog, ask a language model for a summary ("ai-progress" events on the way) or a
// translation. None of them changes the job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_host.h"
#include "util/result.h"

namespace morvane {

// True when a file was written; false when there was nothing to save or the dialog was
// cancelled; an error when writing failed.
Result<bool> export_media_job(MediaHost& host, uint64_t id, std::string_view kind);

Result<std::string> summarize_media_job(MediaHost& host, uint64_t id);
Result<std::string> translate_media_job(MediaHost& host, uint64_t id, std::string_view language);

// Paragraphs (split at "\n\n") packed in order into chunks of at most 2,499 characters, not
// counting the separators; a longer paragraph is a chunk of its own.
std::vector<std::string> translation_chunks(std::string_view text);

}  // namespace morvane
