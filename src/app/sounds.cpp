#include "app/sounds.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "app/app_state.h"
#include "util/files.h"
#include "util/program_files.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// "sounds" in the running program's resources.
fs::path default_sounds_dir() {
  return program_files().resources_dir / "sounds";
}

uint16_t read_le16(std::string_view bytes, uint64_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

uint32_t read_le32(std::string_view bytes, uint64_t at) {
  return static_cast<uint32_t>(read_le16(bytes, at)) |
         static_cast<uint32_t>(read_le16(bytes, at + 2)) << 16;
}

}  // namespace

fs::path sounds_dir(const App& app) {
  fs::path dir = app.shell().sounds_dir_override.get();
  return dir.empty() ? default_sounds_dir() : dir;
}

void set_sounds_dir(const App& app, fs::path dir) {
  app.shell().sounds_dir_override.set(std::move(dir));
}

std::optional<WavSamples> find_wav_samples(std::string_view wav) {
  const uint64_t end = wav.size();
  if (end < 12 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") return std::nullopt;
  uint16_t bits = 0;
  // Positions are 64-bit: a header lies within the buffer and a chunk size is at most 2^32 - 1,
  // so the next position can pass the end of the buffer but never wrap around.
  uint64_t header = 12;
  while (header <= end && end - header >= 8) {
    const std::string_view id = wav.substr(header, 4);
    const uint64_t size = read_le32(wav, header + 4);
    const uint64_t data = header + 8;
    if (id == "fmt " && end - header >= 24) bits = read_le16(wav, header + 22);
    if (id == "data") {
      const uint64_t data_end = std::min(data + size, end);
      return WavSamples{static_cast<size_t>(data), static_cast<size_t>(data_end - data), bits};
    }
    header = data + size + (size & 1);
  }
  return std::nullopt;  // no "data" chunk starts within the buffer
}

void scale_pcm16(std::string& bytes, size_t offset, size_t size, float volume) {
  // The comparison also sends a NaN volume to 0.
  const float v = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
  char* p = bytes.data() + offset;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const auto s = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint8_t>(p[i]) | static_cast<uint8_t>(p[i + 1]) << 8));
    const float scaled = std::clamp(static_cast<float>(s) * v, -32768.0f, 32767.0f);
    const auto out = static_cast<uint16_t>(static_cast<int16_t>(scaled));  // toward zero
    p[i] = static_cast<char>(out & 0xff);
    p[i + 1] = static_cast<char>(out >> 8);
  }
}

std::optional<std::string> apply_wav_volume(std::string wav, float volume) {
  std::optional<WavSamples> samples = find_wav_samples(wav);
  if (!samples) return std::nullopt;
  // Other widths, and samples whose width is unknown, play at their own loudness.
  if (samples->bits_per_sample == 16) scale_pcm16(wav, samples->offset, samples->size, volume);
  return wav;
}

void play_sound(const App& app, std::string_view file, float volume) {
  SoundPlayer* player = app.platform().sound;
  if (!player) return;
  Result<std::string> bytes = read_file_bytes(sounds_dir(app) / fs::path(std::string(file)));
  if (!bytes) return;
  std::optional<std::string> wav = apply_wav_volume(std::move(*bytes), volume);
  if (!wav) return;
  player->play_wav(std::move(*wav));
}

}  // namespace morvane
