// The WAV file of one meeting track: 16-bit PCM mono at the capture device's own rate, written as
// it is recorded. The 44-byte header is rewritten after every two seconds of audio and at the
// end, so a file cut short by a crash still reads with at most two seconds left uncounted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace morvane {

inline constexpr size_t kWavHeaderBytes = 44;

// The header of a mono 16-bit PCM file holding `samples` samples. The size fields saturate
// instead of wrapping once the data passes 4 GiB.
std::string wav_track_header(uint64_t samples, uint32_t sample_rate);
// Each float clamped to -1..1, times 32767, truncated toward zero, as signed 16-bit
// little-endian; not-a-number becomes 0.
std::string samples_to_pcm16(std::span<const float> samples);
// The mean of each frame of `channels` interleaved samples (the last frame may be shorter).
std::vector<float> downmix_frames(std::span<const float> interleaved, size_t channels);

// An open track file. Move-only; closing finishes nothing (call write_header first).
class TrackWriter {
 public:
  // Creates or truncates the file and writes the header for no samples.
  static Result<TrackWriter> create(const std::filesystem::path& path, uint32_t sample_rate);
  TrackWriter(TrackWriter&& other) noexcept;
  TrackWriter& operator=(TrackWriter&&) = delete;
  ~TrackWriter();

  // Appends the samples. Rewrites the header once two seconds of audio have come since the last
  // rewrite. A failed write (a full disk) ends the track: the part of the block that went out is
  // cut off, the header is rewritten for what the file holds, and every later block is dropped,
  // so the file stays readable and never has a hole in the middle of its time line.
  void write_samples(std::span<const float> samples);
  // Rewrites the header for the samples written so far; errors are ignored.
  void write_header();

  uint64_t samples_written() const { return samples_written_; }
  uint32_t sample_rate() const { return sample_rate_; }
  // Whether a write failed, so the track ended early.
  bool failed() const { return failed_; }

 private:
  TrackWriter(int fd, uint32_t sample_rate) : fd_(fd), sample_rate_(sample_rate) {}

  int fd_ = -1;
  uint64_t samples_written_ = 0;
  uint64_t samples_at_header_ = 0;
  uint32_t sample_rate_ = 0;
  bool failed_ = false;
};

}  // namespace morvane
