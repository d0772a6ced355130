// Any audio or video file to mono 32-bit float samples at 16 kHz, the whole file in memory.
// FFmpeg's libraries read the common containers and codecs; everything else, and whatever they
// fail on, goes to the ffmpeg program when the user has it (in the tools folder or on the PATH).
// Runs on the caller's thread, holds no lock and touches no job.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_host.h"
#include "util/result.h"

namespace morvane {

class AvLibrary;
Result<const AvLibrary*> av_library();

// Remembers the folder "bin" of the data folder as the tools folder; only the first call counts.
void set_tools_dir(MediaState& state, const std::filesystem::path& data_dir);
// The tools folder: the remembered one, else "morvane-bin" in the temporary folder. Creates
// nothing.
std::filesystem::path tools_dir(MediaState& state, const std::filesystem::path& temp_dir);
std::filesystem::path tools_dir(MediaHost& host);

// What decoding needs of the program: a way to start the ffmpeg program and where to look for it.
// Made by whoever decodes, so decoding itself calls nothing back.
struct DecodeTools {
  ProcessLauncher& processes;
  std::filesystem::path tools_dir;
  std::optional<std::string> search_path;  // the program's PATH; none when unset
  // FFmpeg's libraries, loaded on first use (media/av_library.h).
  Result<const AvLibrary*> (*libraries)() = av_library;
};
DecodeTools decode_tools(MediaHost& host);

// Pairs of bytes as signed 16-bit little-endian samples divided by 32768; an odd last byte is
// ignored.
std::vector<float> pcm16_bytes_to_f32(std::string_view bytes);

// The extension of a path's file name: the part after its last dot, none for a name whose only
// dot is its first character (and for ".." ).
std::optional<std::string> path_extension(const std::filesystem::path& path);

// A program in the tools folder, else in the folders of PATH; none when found nowhere.
std::optional<std::filesystem::path> find_tool(const std::filesystem::path& tools_dir,
                                               const std::optional<std::string>& search_path,
                                               std::string_view name);
std::optional<std::filesystem::path> find_tool(MediaHost& host, std::string_view name);

// Decodes the file; `cancel` stops the libraries' decoding at the next packet and keeps what was
// decoded so far. Errors are the texts a job shows.
Result<std::vector<float>> decode_media_file(const DecodeTools& tools,
                                             const std::filesystem::path& path,
                                             const std::atomic<bool>& cancel);
Result<std::vector<float>> decode_media_file(MediaHost& host, const std::filesystem::path& path,
                                             const std::atomic<bool>& cancel);

// Whole audio or video files to 16 kHz mono samples, as media transcription offers decoding to
// the other subsystems (the meetings' tracks and imported recordings). Safe from any thread.
class AudioFileDecoder {
 public:
  virtual ~AudioFileDecoder() = default;
  // The errors are the texts a job shows; a decode is never cancelled.
  virtual Result<std::vector<float>> decode(const std::filesystem::path& path) = 0;
};
using AudioFileDecoderRef = std::shared_ptr<AudioFileDecoder>;

// Decodes with the media host's tools as they are at each call.
AudioFileDecoderRef media_file_decoder(MediaHostRef host);

}  // namespace morvane
