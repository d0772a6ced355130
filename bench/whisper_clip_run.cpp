// One recognition with the program's own speech code, as a whole process, to be timed against
// whisper.cpp's whisper-cli on the same model and audio.
//
// Usage: whisper_clip_run [--long] [--threads N] MODEL WAV PROCESSORS
//   Clip mode: transcribe_clip with language "ru", no prompt (the reduced audio window applies).
//   --long: transcribe_long_audio with language "ru".
//   --threads N: a clip's recognition threads, in place of the engine's own choice.
//   --print-threads: prints the threads the engine would take for a clip, and nothing else.
// PROCESSORS stands for the machine's processor count, from which the engine takes its threads.
// WAV: 16-bit mono PCM at 16 kHz. Prints the recognised text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "speech/clip_recognition.h"
#include "speech/long_audio.h"
#include "speech/whisper_engine.h"

namespace {

using namespace morvane;

// The samples of the "data" chunk, scaled to [-1, 1); empty when the file is not such a WAV.
std::vector<float> read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + pos + 4, 4);
    if (bytes.compare(pos, 4, "data") == 0) {
      const size_t n = std::min<size_t>(size, bytes.size() - pos - 8) / 2;
      std::vector<float> samples(n);
      for (size_t i = 0; i < n; ++i) {
        int16_t v = 0;
        std::memcpy(&v, bytes.data() + pos + 8 + 2 * i, 2);
        samples[i] = float(v) / 32768.0f;
      }
      return samples;
    }
    pos += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  bool long_audio = false;
  bool usable = true;
  bool print_threads = false;
  int clip_threads = 0;
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    const std::string flag = argv[first];
    if (flag == "--long") {
      long_audio = true;
    } else if (flag == "--print-threads") {
      print_threads = true;
    } else if (flag == "--threads" && first + 1 < argc) {
      clip_threads = std::atoi(argv[++first]);
      usable = usable && clip_threads > 0;
    } else {
      usable = false;
    }
  }
  if (!usable || argc - first != 3) {
    std::cerr << "usage: whisper_clip_run [--long] [--threads N] [--print-threads] MODEL WAV "
                 "PROCESSORS\n";
    return 2;
  }
  if (print_threads) {
    std::printf("%d\n", clip_thread_count(unsigned(std::stoul(argv[first + 2]))));
    return 0;
  }
  const std::vector<float> samples = read_wav(argv[first + 1]);
  if (samples.empty()) {
    std::cerr << "whisper_clip_run: no 16-bit PCM samples in " << argv[first + 1] << "\n";
    return 1;
  }
  WhisperEngineParams params = whisper_engine_default_params();
  params.model_path = argv[first];
  params.model_id = "bench";
  params.processors = unsigned(std::stoul(argv[first + 2]));
  params.clip_threads = clip_threads;
  Result<EngineRef> engine = load_whisper_engine(params);
  if (!engine) {
    std::cerr << engine.error() << "\n";
    return 1;
  }
  if (long_audio) {
    const LongAudioJob job{"ru", nullptr, nullptr, nullptr, nullptr};
    auto segments = transcribe_long_audio(**engine, samples, job);
    if (!segments) {
      std::cerr << segments.error() << "\n";
      return 1;
    }
    for (const TranscriptSegment& s : *segments)
      std::printf("%.2f %.2f %s\n", s.start, s.end, s.text.c_str());
    return 0;
  }
  auto text = transcribe_clip(**engine, samples, "ru", "");
  if (!text) {
    std::cerr << text.error() << "\n";
    return 1;
  }
  std::printf("%s\n", text->c_str());
  return 0;
}
