// Key release to text in the field on a real desktop, the way the end-to-end test drives it:
// Xvfb with openbox and a session bus, a private PulseAudio server whose microphone is a pipe,
// the GTK text window, and the program with the tiny GigaAM model. Each run holds Ctrl+Win
// through XTest while two words play into the microphone, releases it, and times the release
// (once the X server has it) until the field's new text is in the file the window writes.
// The program's own log splits each run into stages: stopping the recording and preparing the
// clip, recognition, the text chain, and the paste with its steps (clipboard, waiting for the
// modifiers to be up, the window query, the accessibility read, the fixed pause before the
// paste key, the keys). Prints p50 and p90 of each over the runs.
//
// Usage: dictation_desktop [RUNS]   (20 by default; one untimed run comes first)
// Exits with 1 and the reason when the desktop or the program cannot start or a run times out.
// Leaves out: the time the user's own X server and desktop add (Xvfb has no compositor) and
// the GTK field's own redraw (the field's text is read when the window's buffer changes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/dictation_desk.h"  // tests/
#include "support/eventually.h"

namespace morvane::test {
namespace {

using Real = std::chrono::steady_clock;
using namespace std::chrono_literals;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "dictation_desktop: %s\n", why.c_str());
  std::exit(1);
}

std::string lower_ascii(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The last "timing:" and "paste: steps" lines of the log as stage -> milliseconds.
std::map<std::string, double> stages(const std::string& log) {
  std::map<std::string, double> out;
  auto last_line = [&](const std::string& start) {
    const size_t at = log.rfind(start);
    if (at == std::string::npos) return std::string();
    return log.substr(at, log.find('\n', at) - at);
  };
  static const std::regex pair(R"(([a-z]+)=([0-9.]+))");
  const std::string timing = last_line("timing: ");
  for (std::sregex_iterator i(timing.begin(), timing.end(), pair), end; i != end; ++i) {
    out[(*i)[1]] = std::stod((*i)[2]) * 1000.0;  // seconds
  }
  const std::string steps = last_line("paste: steps");
  for (std::sregex_iterator i(steps.begin(), steps.end(), pair), end; i != end; ++i) {
    out["paste." + std::string((*i)[1])] = std::stod((*i)[2]);  // milliseconds
  }
  return out;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[at];
}

// One dictation; release to text in milliseconds, and the program's stages.
std::pair<double, std::map<std::string, double>> one_run(DictationDesk& desk,
                                                         const std::vector<float>& samples,
                                                         const std::string& words) {
  const std::string before = desk.field();
  const size_t log_size = desk.program_log().size();
  Real::time_point released;
  if (!desk.dictate([&] { desk.pulse().feed_microphone(to_pcm(samples)); }, 800ms, &released)) {
    fail("the chord did not open the microphone:\n" + desk.program_log().substr(log_size));
  }
  Real::time_point shown;
  const bool arrived = eventually(
      [&] {
        const std::string now = desk.field();
        if (now == before || !lower_ascii(now).ends_with(words)) return false;
        shown = Real::now();
        return true;
      },
      kBusyMachineDeadline, 1ms);
  if (!arrived) {
    fail("no text in the field in time; field '" + desk.field() + "', log:\n" +
         desk.program_log().substr(log_size));
  }
  // The stages are logged once the paste key is sent; wait for the line.
  if (!eventually(
          [&] { return desk.program_log().find("timing: ", log_size) != std::string::npos; })) {
    fail("the program logged no timing for the run");
  }
  return {std::chrono::duration<double, std::milli>(shown - released).count(),
          stages(desk.program_log().substr(log_size))};
}

int run(int runs) {
  DictationDesk desk;
  if (!desk.error().empty()) fail(desk.error());
  if (std::string e = desk.start_program(); !e.empty()) fail(e);
  if (std::string e = desk.open_text_window(); !e.empty()) fail(e);
  const std::vector<float> samples = spoken_samples();
  const std::string words = desk.expected_words(samples);
  if (!words.starts_with("w")) fail("the model gives no words: " + words);

  (void)one_run(desk, samples, words);  // untimed: first use of every path
  std::vector<double> whole;
  std::map<std::string, std::vector<double>> by_stage;
  for (int i = 0; i < runs; ++i) {
    auto [ms, stage] = one_run(desk, samples, words);
    whole.push_back(ms);
    for (const auto& [name, value] : stage) by_stage[name].push_back(value);
    const double stt = stage.count("stt") ? stage["stt"] : 0.0;
    by_stage["release to text, all but recognition"].push_back(ms - stt);
  }
  std::printf(
      "release to text on the real desktop (Xvfb, PulseAudio, XTest, GTK field, tiny "
      "GigaAM), %d runs, %.1f s clip, ms:\n",
      runs, double(samples.size()) / 16000.0);
  std::printf("  %-42s p50 %7.1f  p90 %7.1f\n", "release to text", percentile(whole, 0.5),
              percentile(whole, 0.9));
  // The program's stages: stop (recording stopped, clip prepared), before (release to the
  // pipeline's start), stt (recognition), deliver (text chain and paste), total (the program's
  // own release to paste key); the paste's steps after them.
  for (const auto& [name, values] : by_stage) {
    std::printf("  %-42s p50 %7.1f  p90 %7.1f\n", name.c_str(), percentile(values, 0.5),
                percentile(values, 0.9));
  }
  std::printf("left out: the user's own desktop (Xvfb has no compositor), the field's redraw\n");
  return 0;
}

}  // namespace
}  // namespace morvane::test

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  if (runs <= 0) {
    std::fprintf(stderr, "usage: dictation_desktop [RUNS]\n");
    return 2;
  }
  return morvane::test::run(runs);
}
