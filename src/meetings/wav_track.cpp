/*
 * Turns float audio into a WAV file that stays readable while it grows. Each block is converted to
 * bytes and appended, and the running sample count decides when the header at the front is
 * rewritten in place. The count moves only after a whole block has been written, which lets a
 * failed write be cut back to it. The writer has no lock, so calls on one object must not overlap.
 */
#include "meetings/wav_track.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace morvane {

namespace {

void put_u16(std::string& out, uint16_t v) {
  // Low byte first whatever the machine's own order: 0x1234 goes out as 34 12.
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put_u32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    // A write may take only part of the data, so the loop goes on from where it ended; an
    // interrupted call is repeated.
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string wav_track_header(uint64_t samples, uint32_t sample_rate) {
  // The 36 is held back because the RIFF size below adds it and must still fit 32 bits. Clearing
  // the lowest bit keeps the limit a whole number of 2-byte samples.
  constexpr uint64_t kMaxData = std::numeric_limits<uint32_t>::max() - 36;
  const auto data_bytes = static_cast<uint32_t>(std::min(samples * 2, kMaxData & ~uint64_t{1}));
  std::string h;
  h.reserve(kWavHeaderBytes);
  h += "RIFF";
  put_u32(h, 36 + data_bytes);
  h += "WAVEfmt ";
  // The format block: 16 bytes long, PCM, one channel, then the rate, the bytes per second (96000
  // at 48000 Hz), 2 bytes per frame and 16 bits per sample.
  put_u32(h, 16);
  put_u16(h, 1);
  put_u16(h, 1);
  put_u32(h, sample_rate);
  put_u32(h, sample_rate * 2);
  put_u16(h, 2);
  put_u16(h, 16);
  h += "data";
  put_u32(h, data_bytes);
  return h;
}

std::string samples_to_pcm16(std::span<const float> samples) {
  std::string out;
  out.reserve(samples.size() * 2);
  for (float s : samples) {
    // Not-a-number is caught first, since clamping would let it through and its conversion to an
    // integer is undefined. The range is symmetric: -1 gives -32767, and 0.5 gives 16383.
    float v = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    auto pcm = static_cast<int16_t>(v * 32767.0f);  // truncates toward zero
    put_u16(out, static_cast<uint16_t>(pcm));
  }
  return out;
}

std::vector<float> downmix_frames(std::span<const float> interleaved, size_t channels) {
  // With 0 channels the loop below would never advance, so it counts as 1.
  channels = std::max<size_t>(channels, 1);
  std::vector<float> mono;
  mono.reserve((interleaved.size() + channels - 1) / channels);
  for (size_t i = 0; i < interleaved.size(); i += channels) {
    const size_t end = std::min(i + channels, interleaved.size());
    float sum = 0;
    for (size_t j = i; j < end; ++j) sum += interleaved[j];
    mono.push_back(sum / static_cast<float>(channels));
  }
  return mono;
}

Result<TrackWriter> TrackWriter::create(const std::filesystem::path& path, uint32_t sample_rate) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return err(std::strerror(errno));
  // From here the writer owns the descriptor, so the failure return below closes it as well.
  TrackWriter writer(fd, sample_rate);
  const std::string header = wav_track_header(0, sample_rate);
  if (!write_all(fd, header.data(), header.size())) return err(std::strerror(errno));
  return writer;
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
TrackWriter::TrackWriter(TrackWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      samples_written_(other.samples_written_),
      samples_at_header_(other.samples_at_header_),
      sample_rate_(other.sample_rate_),
      failed_(other.failed_) {}

TrackWriter::~TrackWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void TrackWriter::write_samples(std::span<const float> samples) {
  if (failed_) return;
  const std::string bytes = samples_to_pcm16(samples);
  if (!write_all(fd_, bytes.data(), bytes.size())) {
    // A partly written block would shift every later sample by a byte: cut it off.
    const auto counted = static_cast<off_t>(kWavHeaderBytes + samples_written_ * 2);
    if (::ftruncate(fd_, counted) == 0) (void)::lseek(fd_, 0, SEEK_END);
    failed_ = true;
    write_header();
    return;
  }
  samples_written_ += samples.size();
  // At 48000 Hz this comes due once 96000 samples are not yet in the header.
  if (samples_written_ - samples_at_header_ >= uint64_t{2} * sample_rate_) write_header();
}

void TrackWriter::write_header() {
  // Noted before the write, so a failed rewrite is tried again after two more seconds of audio,
  // not at the next block.
  samples_at_header_ = samples_written_;
  const std::string header = wav_track_header(samples_written_, sample_rate_);
  // pwrite leaves the file position at the end, where the samples go. The header overwrites
  // bytes already on disk, so it needs no new room; should it fail all the same, the file keeps
  // the last count written, which never exceeds what it holds.
  if (::pwrite(fd_, header.data(), header.size(), 0) < 0) return;
}

}  // namespace morvane
