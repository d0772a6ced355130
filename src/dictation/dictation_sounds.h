// The short sounds of a dictation: files of the program's sound folder.
#pragma once

#include <string_view>

namespace morvane {

inline constexpr std::string_view kSpeechOnSound = "Speech On.wav";
inline constexpr std::string_view kSpeechOffSound = "Speech Off.wav";
inline constexpr std::string_view kSpeechMisrecognitionSound = "Speech Misrecognition.wav";

}  // namespace morvane
