// Makes the program's four sound files: short synthesised tones, 16-bit PCM mono at 22050 Hz.
// Usage: make_sounds <folder>. The output is the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// One note: a sine with its first overtone, a short attack and an exponential decay.
struct Note {
  double start;   // seconds
  double length;  // seconds
  double hz;
  double level;  // peak amplitude, 0 to 1
  double decay;  // per second; 0 holds the level
};

std::vector<int16_t> render(const std::vector<Note>& notes, double total) {
  std::vector<double> mix(static_cast<size_t>(total * kRate), 0.0);
  for (const Note& n : notes) {
    const auto first = static_cast<size_t>(n.start * kRate);
    const auto count = static_cast<size_t>(n.length * kRate);
    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double attack = std::min(1.0, t / 0.004);
      const double release = std::min(1.0, (n.length - t) / 0.008);  // no click at the end
      const double env = attack * release * std::exp(-n.decay * t);
      const double wave = std::sin(2 * kPi * n.hz * t) + 0.25 * std::sin(4 * kPi * n.hz * t);
      mix[first + i] += n.level * env * wave / 1.25;
    }
  }
  std::vector<int16_t> samples;
  samples.reserve(mix.size());
  for (double x : mix) {
    x = std::max(-1.0, std::min(1.0, x));
    samples.push_back(static_cast<int16_t>(std::lround(x * 32767)));
  }
  return samples;
}

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

std::string wav_file(const std::vector<int16_t>& samples) {
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, kRate);
  put_u32(out, kRate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  out += "data";
  put_u32(out, data_bytes);
  for (int16_t s : samples) put_u16(out, static_cast<uint16_t>(s));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sounds <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  struct Sound {
    const char* name;
    std::vector<Note> notes;
    double total;
  };
  const std::vector<Sound> sounds = {
      // Recording starts: two rising notes.
      {"Speech On.wav", {{0.0, 0.07, 660, 0.5, 8}, {0.07, 0.11, 990, 0.5, 10}}, 0.18},
      // Recording stops: the same notes falling.
      {"Speech Off.wav", {{0.0, 0.07, 990, 0.5, 8}, {0.07, 0.11, 660, 0.5, 10}}, 0.18},
      // Recognition failed: two low, short notes.
      {"Speech Misrecognition.wav", {{0.0, 0.09, 294, 0.55, 4}, {0.13, 0.12, 262, 0.55, 6}}, 0.25},
      // An update is ready: a soft two-note chime that rings out.
      {"Windows Notify System Generic.wav",
       {{0.0, 0.45, 1047, 0.35, 7}, {0.09, 0.45, 1319, 0.3, 7}},
       0.54},
  };
  for (const Sound& s : sounds) {
    const std::string bytes = wav_file(render(s.notes, s.total));
    std::ofstream out(dir / s.name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make_sounds: cannot write %s\n", (dir / s.name).c_str());
      return 1;
    }
  }
  return 0;
}
