/*
 * Plays a WAV image held in memory through a PulseAudio stream. play_wav() parses the image, ends
 * the earlier sound and connects a stream whose write callback supplies samples as they are
 * requested. When the samples run out, that callback starts a drain, and the stream disconnects
 * once drained. The finished sound stays in playing_ until the next one or the destructor releases
 * it, always under the loop lock.
 */
#include "platform/linux/sound_player.h"

#include <cstdint>
#include <optional>

namespace morvane::linux_os {

struct PlayingSound {
  PulseConnection* pulse = nullptr;
  pa_stream* stream = nullptr;
  std::string wav;
  std::string_view samples;  // within `wav`
  size_t written = 0;
};

namespace {

// Reads a little-endian number of up to 4 bytes: 44 AC 00 00 gives 0xAC44, or 44100. The caller
// must have checked that the bytes exist.
uint32_t le(std::string_view s, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

std::optional<pa_sample_format_t> wav_format(uint32_t tag, uint32_t bits) {
  constexpr uint32_t kPcm = 1, kFloat = 3;
  if (tag == kFloat && bits == 32) return PA_SAMPLE_FLOAT32LE;
  if (tag != kPcm) return std::nullopt;
  switch (bits) {
    case 8:
      return PA_SAMPLE_U8;
    case 16:
      return PA_SAMPLE_S16LE;
    case 24:
      return PA_SAMPLE_S24LE;
    case 32:
      return PA_SAMPLE_S32LE;
    default:
      return std::nullopt;
  }
}

void on_drained(pa_stream* s, int, void*) {
  pa_stream_disconnect(s);
}

void on_write(pa_stream* s, size_t wanted, void* userdata) {
  auto* p = static_cast<PlayingSound*>(userdata);
  // Near the end less than requested is written: with 4096 wanted and 1000 left, n is 1000.
  const size_t n = std::min(wanted, p->samples.size() - p->written);
  if (n > 0) {
    // With no free callback PulseAudio copies the bytes, so the buffer stays ours.
    pa_stream_write(s, p->samples.data() + p->written, n, nullptr, 0, PA_SEEK_RELATIVE);
    p->written += n;
  }
  if (p->written == p->samples.size()) {
    // Removing the callback first keeps a further request from starting a second drain.
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_operation* op = pa_stream_drain(s, on_drained, nullptr);
    if (op) pa_operation_unref(op);
  }
}

}  // namespace

std::optional<WavPlayback> parse_wav_for_playback(std::string_view wav) {
  if (wav.size() < 12 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") return {};
  std::optional<pa_sample_spec> spec;
  // Offsets are 64-bit so that adding a 32-bit chunk size cannot wrap round and send the loop
  // backwards.
  uint64_t at = 12;
  while (at + 8 <= wav.size()) {
    const std::string_view id = wav.substr(at, 4);
    const uint64_t size = le(wav, at + 4, 4), body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= wav.size()) {
      std::optional<pa_sample_format_t> f = wav_format(le(wav, body, 2), le(wav, body + 14, 2));
      if (!f) return {};
      spec = pa_sample_spec{*f, le(wav, body + 4, 4), static_cast<uint8_t>(le(wav, body + 2, 2))};
    }
    if (id == "data") {
      if (!spec || !pa_sample_spec_valid(&*spec)) return {};
      // A declared size that runs past the image is cut to the bytes present.
      const size_t end = static_cast<size_t>(std::min<uint64_t>(body + size, wav.size()));
      const size_t frame = pa_frame_size(&*spec);
      // Only whole frames are kept: 16-bit stereo has 4-byte frames, so 1003 bytes become 1000.
      const size_t bytes = (end - body) / frame * frame;
      return WavPlayback{*spec, wav.substr(body, bytes)};
    }
    // Chunks are padded to an even length: a size of 5 advances by 6 after the header.
    at = body + size + (size & 1);
  }
  return {};
}

PulseSoundPlayer::PulseSoundPlayer(std::shared_ptr<PulseConnection> pulse)
    : pulse_(std::move(pulse)) {}

PulseSoundPlayer::~PulseSoundPlayer() {
  PulseLock lock(pulse_->loop());
  stop_locked();
}

void PulseSoundPlayer::stop_locked() {
  if (!playing_) return;
  pa_stream_set_write_callback(playing_->stream, nullptr, nullptr);
  // A drained sound has already disconnected its stream, which then only needs its reference
  // dropped.
  if (pa_stream_get_state(playing_->stream) != PA_STREAM_UNCONNECTED &&
      pa_stream_get_state(playing_->stream) != PA_STREAM_TERMINATED) {
    pa_stream_disconnect(playing_->stream);
  }
  pa_stream_unref(playing_->stream);
  playing_.reset();
}

void PulseSoundPlayer::play_wav(std::string wav) {
  auto sound = std::make_unique<PlayingSound>();
  sound->wav = std::move(wav);
  // Parsing waits until the string is in its final place, because the samples are a view into it
  // and moving a short string would leave them dangling.
  std::optional<WavPlayback> playback = parse_wav_for_playback(sound->wav);
  if (!playback || playback->samples.empty()) return;
  sound->samples = playback->samples;
  sound->pulse = pulse_.get();
  PulseLock lock(pulse_->loop());
  stop_locked();
  Result<pa_context*> c = pulse_->context();
  if (!c) return;
  sound->stream = pa_stream_new(*c, "Sound", &playback->spec, nullptr);
  if (!sound->stream) return;
  // The raw pointer stays valid after the move into playing_, since only the owning pointer moves,
  // not the object.
  pa_stream_set_write_callback(sound->stream, on_write, sound.get());
  if (pa_stream_connect_playback(sound->stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr,
                                 nullptr) < 0) {
    pa_stream_unref(sound->stream);
    return;
  }
  playing_ = std::move(sound);
}

}  // namespace morvane::linux_os
