// File jobs: local audio and video files (and the media files in folders) become "file" jobs
// that one worker thread runs in order of creation: decode, wait for the long-job lock,
// recognise, apply the dictionary, write ".txt" and ".srt" beside the source when asked, finish
// the job and add the transcript to the history. The recognition and finishing steps are shared
// with link jobs.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_host.h"
#include "util/result.h"

namespace morvane {

// The 21 media extensions in the order of the file dialog's filter.
const std::vector<std::string>& media_extensions();
bool is_media_file(const std::filesystem::path& path);  // by its lower-cased extension

// Appends the media files below the folder: entries sorted by lower-cased path, names beginning
// with "." skipped, subfolders scanned in place (each folder once, so links cannot loop). A
// raised `stop` ends the walk with what was found so far.
void scan_media_folder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out,
                       const std::atomic<bool>& stop);

// Makes a file job for each media file among the paths (folders expanded) that has no job in
// progress; save_next absent means the `file_save_next` setting. The number of jobs added.
size_t add_media_files(MediaHost& host, const std::vector<std::filesystem::path>& paths,
                       std::optional<bool> save_next = std::nullopt);

// add_media_files on a thread of the subsystem, for callers that must answer at once (the pages'
// bridge): a folder of many thousand entries takes seconds to walk. The jobs appear through the
// "media" event.
void add_media_files_in_background(MediaHost& host, std::vector<std::filesystem::path> paths);

// Starts the file-job worker unless one runs.
void ensure_file_worker(MediaHost& host);
Status run_file_job(MediaHost& host, uint64_t id);

// Recognition of a job's samples under the long-job lock, with the dictionary applied.
Result<std::vector<TranscriptSegment>> transcribe_job_audio(MediaHost& host, uint64_t id,
                                                            std::span<const float> samples,
                                                            const std::string& language,
                                                            const CancelFlag& cancel);
std::vector<TranscriptSegment> apply_dictionary_to_segments(std::vector<TranscriptSegment> segments,
                                                            const DictionaryCopy& dictionary,
                                                            SpellChecker& spell);
// Marks the job done with its transcript and adds the text to the history.
void finish_job(MediaHost& host, uint64_t id, const std::vector<TranscriptSegment>& segments,
                std::string_view kind, bool used_subtitles, std::optional<std::string> txt,
                std::optional<std::string> srt);
// Writes the paragraphs of the segments as the whole file.
Status write_job_txt(const std::filesystem::path& path,
                     const std::vector<TranscriptSegment>& segments);

}  // namespace morvane
