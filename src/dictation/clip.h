// Conditioning of a finished recording before recognition: conversion to 16 kHz, the test for
// speech, a gain for clips that are too quiet and the removal of long silent stretches. All work
// on mono 32-bit float samples; levels are the root mean square of frames of 320 samples (20 ms).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/resample.h"

namespace morvane {

inline constexpr size_t kLevelFrame = 320;

// Whether a 16 kHz clip holds speech rather than silence or steady noise.
bool has_speech(const std::vector<float>& samples);

// Raises a clip whose 95th-percentile frame level is below 0.012 (at most 30 times).
void normalize_quiet_audio(std::vector<float>& samples);

// Drops silent stretches of 1.5 s or more between speech, and the silence before and after it,
// keeping 0.3 s around every loud frame.
std::vector<float> trim_silent_stretches(const std::vector<float>& samples);

}  // namespace morvane
