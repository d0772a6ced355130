/*
 * Builds the WAV image in memory. The samples are converted before the header is written, because
 * two header fields need their byte count. Numbers go out byte by byte, so the layout is
 * little-endian on any host.
 */
#include "dictation/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace morvane {

namespace {

void put_u16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xff));
  out.push_back(char(v >> 8));
}

void put_u32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(char((v >> shift) & 0xff));
}

int16_t to_pcm16(float sample) {
  // Tested first because std::clamp lets NaN through and converting it to an integer is undefined.
  if (std::isnan(sample)) return 0;
  // 0.5 gives 16383.5 and then 16383; -1 gives -32767, so -32768 never comes out.
  float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return int16_t(std::clamp(std::trunc(scaled), -32768.0f, 32767.0f));
}

}  // namespace

std::string samples_to_pcm16(const std::vector<float>& samples) {
  std::string out;
  out.reserve(samples.size() * 2);
  for (float s : samples) put_u16(out, uint16_t(to_pcm16(s)));
  return out;
}

std::string encode_wav(const std::vector<float>& samples) {
  std::string data = samples_to_pcm16(samples);
  auto data_len = uint32_t(data.size());
  std::string out;
  out.reserve(kWavHeaderSize + data.size());
  out += "RIFF";
  // Counts what follows this field: 44 - 8 = 36 header bytes plus the data.
  put_u32(out, 36 + data_len);
  out += "WAVE";
  out += "fmt ";
  put_u32(out, 16);     // format block length
  put_u16(out, 1);      // PCM
  put_u16(out, 1);      // one channel
  put_u32(out, 16000);  // samples per second
  put_u32(out, 32000);  // bytes per second
  put_u16(out, 2);      // bytes per sample frame
  put_u16(out, 16);     // bits per sample
  out += "data";
  put_u32(out, data_len);
  out += data;
  return out;
}

}  // namespace morvane
