// System sounds: the short sounds that mark the start and end of a recording, a failed
// recognition and a ready update. The sound player has no volume control, so play_sound reads
// the file, scales its 16-bit samples by the volume and hands the changed copy to the player.
//
// The sound files are our own short tones, made at build time into the folder "sounds" of the
// program's resources ("resources/sounds" beside the program).
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dictation/dictation_sounds.h"

namespace morvane {

class App;

inline constexpr std::string_view kNotifySound = "Windows Notify System Generic.wav";

// The folder the sound files are read from: the one set with set_sounds_dir, else
// "sounds" in the running program's resources (see util/program_files.h).
std::filesystem::path sounds_dir(const App& app);
// Reads the sounds from another folder (tests, another install layout); empty restores the
// default.
void set_sounds_dir(const App& app, std::filesystem::path dir);

// Where the samples of a RIFF WAVE file lie: the "data" chunk's bytes that the buffer holds
// (a chunk that claims more ends with the buffer) and the bits per sample of the "fmt " chunk
// seen before it (0 when none was).
struct WavSamples {
  size_t offset = 0;
  size_t size = 0;
  uint16_t bits_per_sample = 0;
};

// Walks the chunks of a RIFF WAVE file. None when the buffer is not RIFF WAVE or no "data" chunk
// starts within it (a truncated header or a chunk size that runs past the end ends the walk).
std::optional<WavSamples> find_wav_samples(std::string_view wav);

// Multiplies each little-endian signed 16-bit sample of bytes [offset, offset + size) by the
// volume clamped to [0, 1], in 32-bit floating point, truncating toward zero. An odd last byte
// stays as it is. The range must lie within the buffer.
void scale_pcm16(std::string& bytes, size_t offset, size_t size, float volume);

// The file as it is to be played: its 16-bit samples scaled by the volume; other sample widths
// unchanged. None when it is not a playable RIFF WAVE file.
std::optional<std::string> apply_wav_volume(std::string wav, float volume);

// Plays one of the four sound files at a volume from 0 (silent) to 1 (as recorded). Returns as
// soon as playback has started; a new sound cuts the previous one off. Every failure (missing
// file, not RIFF WAVE, no "data" chunk) is silent and plays nothing.
void play_sound(const App& app, std::string_view file, float volume);

}  // namespace morvane
