// Recognises a generated clip with the program's own engine code and prints what the user sees
// of it: the text, the compute device's label and the graphics report. The engine tests run it
// as a process of its own (the engine's back ends are chosen once per process): under an
// emulated older processor, and on a software Vulkan driver.
//
// Usage: engine_driver MODEL [--cpu]   (--cpu: recognise on the processor even with a GPU)
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "speech/clip_recognition.h"
#include "speech/compute_device.h"
#include "speech/whisper_engine.h"

int main(int argc, char** argv) {
  using namespace morvane;
  if (argc < 2 || argc > 3) {
    std::fputs("usage: engine_driver MODEL [--cpu]\n", stderr);
    return 2;
  }
  install_whisper_log_hook();
  WhisperEngineParams params = whisper_engine_default_params();
  params.model_path = argv[1];
  params.model_id = "fixture";
  params.use_gpu = !(argc == 3 && std::string(argv[2]) == "--cpu");
  Result<EngineRef> engine = load_whisper_engine(params);
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().c_str());
    return 1;
  }
  // Two seconds of two tones, the same on every run.
  std::vector<float> samples(32000);
  for (size_t i = 0; i < samples.size(); ++i) {
    const float t = float(i) / 16000.0f;
    samples[i] = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * t) +
                 0.1f * std::sin(2.0f * std::numbers::pi_v<float> * 1250.0f * t);
  }
  Result<std::string> text = transcribe_clip(**engine, samples, "ru", "");
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().c_str());
    return 1;
  }
  std::printf("text: %s\ndevice: %s\n%s\n", text->c_str(), compute_device_label().c_str(),
              gpu_report().c_str());
  return 0;
}
