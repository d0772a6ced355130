// The whisper model catalogue, the GigaAM model files and the small records that tell the pages
// which models are present.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "util/json_text.h"
#include "util/result.h"

namespace morvane {

struct WhisperModel {
  std::string_view id;
  std::string_view title;
  std::string_view hint;
  std::string_view file;
  uint64_t size_mb;
};

// Two entries: "turbo" (the default) and "small".
const std::array<WhisperModel, 2>& whisper_catalog();
// The entry of an id; any id other than "small" gives "turbo".
const WhisperModel& whisper_model(std::string_view id);
std::filesystem::path whisper_model_path(const std::filesystem::path& data_dir,
                                         std::string_view id);

struct WhisperModelStatus {
  const WhisperModel* model;
  bool downloaded;
};
std::vector<WhisperModelStatus> list_whisper_models(const std::filesystem::path& data_dir);
// {"id","title","hint","file","size_mb","downloaded"}.
void serialize_whisper_model_status(JsonWriter& writer, const WhisperModelStatus& status);

inline constexpr std::string_view kGigaAmFolder = "GigaAM";
inline constexpr std::string_view kGigaAmModelFile = "v3_e2e_ctc.int8.onnx";
inline constexpr std::string_view kGigaAmVocabFile = "v3_e2e_ctc_vocab.txt";
inline constexpr uint32_t kGigaAmSizeMb = 215;

// Both GigaAM files exist in the folder "GigaAM" of the data folder.
bool gigaam_files_present(const std::filesystem::path& data_dir);
// Removes the folder "GigaAM" with its contents.
Status delete_gigaam_files(const std::filesystem::path& data_dir);

struct GigaAmStatus {
  bool downloaded = false;
  bool ready = false;
  uint32_t size_mb = kGigaAmSizeMb;
};
// {"downloaded","ready","size_mb"}.
void serialize_gigaam_status(JsonWriter& writer, const GigaAmStatus& status);

}  // namespace morvane
