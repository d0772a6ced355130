// The generated tiny CTC model installed as GigaAM in a data folder: 257 classes, class i named
// "w<i>" (0 and 256 are blanks). A frame whose strongest mel band is m decodes to "w<m+1>".
// Header-only: the model file's path comes from the test program's fixtures.
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace morvane::test {

// The vocabulary file with `lines` entries ("<blk>" at 0 and 256).
inline std::string tiny_gigaam_vocabulary(size_t lines) {
  const std::string mark = "\xE2\x96\x81";  // U+2581, the word-start mark
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    text += (i == 0 || i == 256 ? "<blk>" : mark + "w" + std::to_string(i)) + " " +
            std::to_string(i) + "\n";
  }
  return text;
}

// Puts the model and a vocabulary of `vocab_lines` entries under data_dir/GigaAM.
inline void install_tiny_gigaam(const std::filesystem::path& data_dir, size_t vocab_lines,
                                const char* model = MORVANE_ONNX_FIXTURE) {
  namespace fs = std::filesystem;
  fs::create_directories(data_dir / "GigaAM");
  fs::copy_file(model, data_dir / "GigaAM" / "v3_e2e_ctc.int8.onnx",
                fs::copy_options::overwrite_existing);
  write_file(data_dir / "GigaAM" / "v3_e2e_ctc_vocab.txt", tiny_gigaam_vocabulary(vocab_lines));
}

}  // namespace morvane::test
